#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tessary/ConnectionProtocol.h"
#include "tessary/ConnectionState.h"
#include "tessary/EventCategory.h"
#include "tessary/ProxyStatus.h"
#include "tessary/SessionState.h"
#include "tessary/VPNStatus.h"

namespace {

using namespace tessary;

template <class T>
std::vector<std::string> rawValuesInOrder() {
    std::vector<std::string> raws;
    for (const T value : allCases<T>()) raws.emplace_back(rawValue(value));
    return raws;
}

template <class T>
bool everyRawValueRoundTrips() {
    for (const T value : allCases<T>()) {
        if (fromRaw<T>(rawValue(value)) != value) return false;
    }
    return true;
}

template <class T>
bool acceptsRaw(std::string_view text) {
    return fromRaw<T>(text).has_value();
}

struct EnumerationCase {
    const char* name;
    std::vector<std::string> expectedOrder;
    std::function<std::vector<std::string>()> order;
    std::function<bool()> roundTrips;
    std::function<bool(std::string_view)> accepts;
};

void PrintTo(const EnumerationCase& value, std::ostream* out) { *out << value.name; }

template <class T>
EnumerationCase enumeration(const char* name, std::vector<std::string> expectedOrder) {
    return {name, std::move(expectedOrder), rawValuesInOrder<T>, everyRawValueRoundTrips<T>, acceptsRaw<T>};
}

class EnumerationTest : public testing::TestWithParam<EnumerationCase> {};

TEST_P(EnumerationTest, KeepsOrderAndTakesBackExactlyItsRawValues) {
    const auto& enumeration = GetParam();
    EXPECT_EQ(enumeration.order(), enumeration.expectedOrder);
    EXPECT_TRUE(enumeration.roundTrips());
    EXPECT_FALSE(enumeration.accepts("Connected"));
    EXPECT_FALSE(enumeration.accepts(""));
    std::string capitalised = enumeration.expectedOrder.front();
    capitalised.front() = static_cast<char>(capitalised.front() - 'a' + 'A');
    EXPECT_FALSE(enumeration.accepts(capitalised));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, EnumerationTest,
    testing::Values(enumeration<VPNStatus>("VPNStatus", {"invalid", "connecting", "reasserting",
                                                         "disconnecting", "connected", "disconnected"}),
                    enumeration<ProxyStatus>("ProxyStatus", {"running", "stopped", "enabling", "disabling"}),
                    enumeration<ConnectionProtocol>("ConnectionProtocol",
                                                    {"udp", "tcp", "ipsec", "wg", "sws"}),
                    enumeration<EventCategory>("EventCategory", {"vpn", "killSwitch", "location",
                                                                 "networking", "helper", "wlanTracking"})),
    [](const testing::TestParamInfo<EnumerationCase>& info) { return std::string(info.param.name); });

TEST(Statuses, OnlyTheShadowsocksProtocolIsAProxy) {
    for (const auto protocol : allCases<ConnectionProtocol>()) {
        EXPECT_EQ(isProxy(protocol), protocol == ConnectionProtocol::sws) << rawValue(protocol);
    }
}

TEST(Statuses, SessionStatesAreTaggedZeroToTwo) {
    EXPECT_EQ(fromRaw<SessionState>(0), SessionState::valid);
    EXPECT_EQ(fromRaw<SessionState>(1), SessionState::invalid);
    EXPECT_EQ(fromRaw<SessionState>(2), SessionState::pending);
    EXPECT_EQ(fromRaw<SessionState>(3), std::nullopt);
}

struct MappingCase {
    std::variant<VPNStatus, ProxyStatus> status;
    ConnectionState::Case expected;
};

void PrintTo(const MappingCase& value, std::ostream* out) {
    *out << std::visit([](auto status) { return description(status); }, value.status);
}

class ConnectionStateMappingTest : public testing::TestWithParam<MappingCase> {};

TEST_P(ConnectionStateMappingTest, FollowsTheStatus) {
    const ConnectionState state =
        std::visit([](auto status) { return ConnectionState::with(status); }, GetParam().status);
    EXPECT_EQ(static_cast<ConnectionState::Case>(state), GetParam().expected) << description(state);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ConnectionStateMappingTest,
                         testing::Values(MappingCase{VPNStatus::invalid, ConnectionState::disconnected},
                                         MappingCase{VPNStatus::connecting, ConnectionState::connecting},
                                         MappingCase{VPNStatus::reasserting, ConnectionState::connecting},
                                         MappingCase{VPNStatus::disconnecting,
                                                     ConnectionState::disconnecting},
                                         MappingCase{VPNStatus::connected, ConnectionState::connected},
                                         MappingCase{VPNStatus::disconnected, ConnectionState::disconnected},
                                         MappingCase{ProxyStatus::running, ConnectionState::connected},
                                         MappingCase{ProxyStatus::enabling, ConnectionState::connecting},
                                         MappingCase{ProxyStatus::disabling, ConnectionState::disconnecting},
                                         MappingCase{ProxyStatus::stopped, ConnectionState::disconnected}));

}  // namespace
