/*
 * Each JSON fixture of the fake backend is decoded with the model its route uses, so that a
 * fixture and a model that drift apart are noticed here and not in some executor test. A table
 * pairs a fixture name with a function that returns the reason for a failure, or nullopt when
 * decoding works. One test walks the table and names the fixture in the trace of a failure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codrel/DataResponse.h"
#include "codrel/ErrorShell.h"
#include "codrel/MessageResponse.h"
#include "parlon/APIExecutor.h"
#include "parlon/PhoneVerificationResponse.h"
#include "platform/json/Json.h"
#include "testbed/FakeBackend.h"

namespace parlon {
namespace {

// Why the fixture does not decode as the envelope of T; nothing when it does.
template <class T>
std::optional<std::string> envelopeFault(const nlohmann::json& fixture) {
    // The model is decoded inside its DataResponse envelope, so a fixture holding the bare model
    // without the envelope fails as well.
    const auto decoded = platform::json::decode<codrel::DataResponse<T>>(fixture);
    if (!decoded) return decoded.error().description();
    return std::nullopt;
}

// The tolerant record would hide a broken list behind an empty one.
std::optional<std::string> configsFault(const nlohmann::json& fixture) {
    const auto decoded = platform::json::decode<codrel::DataResponse<ConfigsResponse>>(fixture);
    if (!decoded) return decoded.error().description();
    const auto& configs = decoded->data;
    // Pointers avoid copying the four lists. Requiring exactly two entries catches a list that
    // decoded as empty: its size 0 differs from 2 and is reported as a fault.
    for (const auto* list : {&configs.udp, &configs.tcp, &configs.ipsec, &configs.wireguard}) {
        if (list->size() != 2) return "a protocol without its two regions";
    }
    return std::nullopt;
}

// The error fixture is decoded as an ErrorShell directly, without the DataResponse envelope the
// other fixtures have.
std::optional<std::string> errorShellFault(const nlohmann::json& fixture) {
    const auto decoded = platform::json::decode<codrel::ErrorShell>(fixture);
    if (!decoded) return decoded.error().description();
    return std::nullopt;
}

// The check is a plain function pointer, which lets the table be constexpr and lets template
// instances stand beside the two special functions.
struct Fixture {
    std::string_view name;
    std::optional<std::string> (*fault)(const nlohmann::json&);
};

// Every answer of the fake backend, read with the model of its route.
constexpr Fixture kFixtures[] = {
    {"locations", envelopeFault<std::vector<Location>>},
    {"location-catalogue", envelopeFault<std::shared_ptr<const LocationResponse>>},
    {"location-addresses", envelopeFault<std::vector<LocationAddress>>},
    {"location-timestamp", envelopeFault<LocationTimestamp>},
    {"optimal-location", envelopeFault<Region>},
    {"vpn-server", envelopeFault<VPNServer>},
    {"wireguard-server", envelopeFault<VPNServer>},
    {"proxy-server", envelopeFault<ProxyServer>},
    {"identity", envelopeFault<IdentityResponse>},
    {"update-links", envelopeFault<UpdateInfo>},
    {"message", envelopeFault<codrel::MessageResponse>},
    {"events", envelopeFault<std::vector<Event>>},
    {"events-locations-changed", envelopeFault<std::vector<Event>>},
    {"account-auth-token", envelopeFault<AccountAuthenticationToken>},
    {"available", envelopeFault<EmptyResponse>},
    {"defaults", envelopeFault<DefaultValues>},
    {"subscription", envelopeFault<SubscriptionData>},
    {"account", envelopeFault<Account>},
    {"version", envelopeFault<AppVersion>},
    {"credential", envelopeFault<Credential>},
    {"dns-guard", envelopeFault<DNSGuard>},
    {"configs", configsFault},
    {"phone-verification", envelopeFault<PhoneVerificationResponse>},
    {"errors", errorShellFault},
};

TEST(FakeBackendFixturesTest, EveryFixtureDecodesWithItsModel) {
    for (const auto& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        // Comparing with nullopt instead of testing a flag puts the decoding error itself into the
        // failure message.
        EXPECT_EQ(fixture.fault(testbed::FakeBackend::fixture(fixture.name)), std::nullopt);
    }
}

}  // namespace
}  // namespace parlon
