/*
 * Pins down the raw values of the status enumerations and the way VPN and proxy statuses map to
 * one connection state. Each enumeration is turned into a case whose functions have the type bound
 * in, so a single test body covers them all, whether their raw values are text or integers. The
 * mapping tests do the same for two status types by holding them in a variant.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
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
using platform::rawValue;

// The type of the raw values, text for some enumerations and an integer for others.
template <class E>
using Raw = typename platform::RawValues<E>::RawValue;

// Brings both kinds of raw value to text, so that expected orders can be written as strings: a raw
// 2 becomes "2".
template <class E>
std::string rawText(E value) {
    // Must be decided while compiling, because std::to_string does not accept text and std::string
    // cannot be built from a lone integer.
    if constexpr (std::integral<Raw<E>>) {
        return std::to_string(rawValue(value));
    } else {
        return std::string(rawValue(value));
    }
}

// One enumeration with raw values, its expectations bound in.
struct EnumerationCase {
    const char* name;
    std::vector<std::string> expectedOrder;
    // The function type does not mention the enumeration, which lets cases for different ones sit
    // in the same list.
    std::function<std::vector<std::string>()> order;
    std::function<bool()> roundTrips;
    std::function<bool()> rejectsOthers;
};

void PrintTo(const EnumerationCase& value, std::ostream* out) { *out << value.name; }

// The others are raw values that must not be accepted. They are moved into the closure, so the
// case owns them for as long as the test runs.
template <class E>
EnumerationCase enumeration(std::vector<std::string> expectedOrder, std::vector<Raw<E>> others) {
    return {
        .name = platform::RawValues<E>::kTypeName.data(),
        .expectedOrder = std::move(expectedOrder),
        .order =
            [] {
                std::vector<std::string> raws;
                // Follows allCases, so a reordered, added or dropped enumerator shows as a
                // difference from the expected list.
                for (const E value : platform::allCases<E>()) raws.push_back(rawText(value));
                return raws;
            },
        .roundTrips =
            [] {
                // A raw value that is not recognised gives none, which never equals the
                // enumerator, so it counts as a failure.
                return std::ranges::all_of(platform::allCases<E>(),
                                           [](E value) { return platform::fromRaw<E>(rawValue(value)) == value; });
            },
        .rejectsOthers =
            [others = std::move(others)] {
                return std::ranges::none_of(others, [](const Raw<E>& raw) { return platform::fromRaw<E>(raw).has_value(); });
            },
    };
}

class EnumerationTest : public testing::TestWithParam<EnumerationCase> {};

TEST_P(EnumerationTest, KeepsDeclarationOrderAndTakesBackExactlyItsRawValues) {
    const auto& enumeration = GetParam();
    EXPECT_EQ(enumeration.order(), enumeration.expectedOrder);
    EXPECT_TRUE(enumeration.roundTrips());
    EXPECT_TRUE(enumeration.rejectsOthers());
}

// The rejected values are near misses: another letter case, a trailing space, an empty text.
// SessionState has the raw values 0 to 2, so 3 and -1 lie just outside at either end.
INSTANTIATE_TEST_SUITE_P(
    Statuses, EnumerationTest,
    testing::Values(
        enumeration<VPNStatus>({"invalid", "connecting", "reasserting", "disconnecting", "connected", "disconnected"},
                               {"Connected", "Invalid", "", "connected "}),
        enumeration<ProxyStatus>({"running", "stopped", "enabling", "disabling"}, {"Running", "", "stopping"}),
        enumeration<ConnectionProtocol>({"udp", "tcp", "ipsec", "wg", "sws"}, {"UDP", "", "ikev2", "wireguard"}),
        enumeration<EventCategory>({"vpn", "killSwitch", "location", "networking", "helper", "wlanTracking"},
                                   {"Vpn", "killswitch", ""}),
        enumeration<SessionState>({"0", "1", "2"}, {3, -1})),
    [](const testing::TestParamInfo<EnumerationCase>& info) { return std::string(info.param.name); });

TEST(Statuses, OnlyTheShadowsocksProtocolIsAProxy) {
    // Goes over all protocols, so one added later must also be classed correctly.
    for (const auto protocol : platform::allCases<ConnectionProtocol>()) {
        EXPECT_EQ(isProxy(protocol), protocol == ConnectionProtocol::sws) << rawValue(protocol);
    }
}

struct MappingCase {
    // Either status type fits, so VPN and proxy rows can share one table and one test.
    std::variant<VPNStatus, ProxyStatus> status;
    ConnectionState::Case expected;
};

void PrintTo(const MappingCase& value, std::ostream* out) {
    *out << std::visit([](auto status) { return description(status); }, value.status);
}

class ConnectionStateMappingTest : public testing::TestWithParam<MappingCase> {};

TEST_P(ConnectionStateMappingTest, FollowsTheStatus) {
    // The visitor is generic: the type held in the variant selects the matching overload of with.
    const ConnectionState state =
        std::visit([](auto status) { return ConnectionState::with(status); }, GetParam().status);
    EXPECT_EQ(static_cast<ConnectionState::Case>(state), GetParam().expected) << description(state);
}

// Covers all six VPN and four proxy statuses. Several fall together: reasserting counts as
// connecting, and invalid as disconnected. A new status needs a row here.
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
