/*
 * Checks the path of a server route without touching the system's routing table:
 * openVPNServerRoute builds it from environment variables, serverRouteText and parseServerRoute
 * carry it through text, and serverRouteRemoval turns it into arguments for deletion. Two
 * malformed texts are then parsed directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helpertool/tunnels/OpenVPNServerRoute.h"

namespace {

using namespace helpertool::tunnels;

struct RouteRow {
    const char* what;
    std::map<std::string, std::string> environment;
    std::optional<std::vector<std::string>> removal{};  // none when no route is recorded
};

// OpenVPN's up environment gives the host route it added; what the tunnel's end
// deletes is that route through that gateway, reprinted, after a round trip through the file.
TEST(OpenVPNServerRoute, TheUpEnvironmentGivesTheRouteToDelete) {
    // Server and gateway must be of one family: trusted_ip pairs with route_net_gateway,
    // trusted_ip6 with net_gateway_ipv6. Rows without a removal expect no route at all.
    const RouteRow rows[] = {
        {.what = "an IPv4 server behind the network's gateway",
         .environment = {{"trusted_ip", "10.200.2.2"}, {"route_net_gateway", "10.200.1.1"}},
         .removal = std::vector<std::string>{"-4", "route", "del", "10.200.2.2/32", "via", "10.200.1.1"}},
        {.what = "an IPv6 server, reprinted",
         .environment = {{"trusted_ip6", "2001:DB8::0002"}, {"net_gateway_ipv6", "fe80::1"}},
         .removal = std::vector<std::string>{"-6", "route", "del", "2001:db8::2/128", "via", "fe80::1"}},
        {.what = "no gateway: OpenVPN adds no host route", .environment = {{"trusted_ip", "10.200.2.2"}}},
        {.what = "no server yet", .environment = {{"route_net_gateway", "10.200.1.1"}}},
        {.what = "a gateway of the other family",
         .environment = {{"trusted_ip", "10.200.2.2"}, {"net_gateway_ipv6", "fe80::1"}}},
        {.what = "a server that is no address",
         .environment = {{"trusted_ip", "10.200.2.2 dev lo"}, {"route_net_gateway", "10.200.1.1"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A name missing from the row's map is answered with nullopt, like a variable that was not
        // set.
        const auto route = openVPNServerRoute([&](const std::string& name) -> std::optional<std::string> {
            const auto found = row.environment.find(name);
            if (found == row.environment.end()) return std::nullopt;
            return found->second;
        });
        // Must stop the test on a mismatch: past this point a present route guarantees that
        // row.removal can be dereferenced.
        ASSERT_EQ(route.has_value(), row.removal.has_value());
        if (!route) continue;
        const auto read = parseServerRoute(serverRouteText(*route));
        ASSERT_TRUE(read.has_value()) << serverRouteText(*route);
        EXPECT_EQ(serverRouteRemoval(*read), *row.removal);
    }
    // A text with the server but no gateway is refused, and so is one that mixes IPv4 and IPv6.
    EXPECT_EQ(parseServerRoute("10.200.2.2\n"), std::nullopt);
    EXPECT_EQ(parseServerRoute("10.200.2.2 fe80::1\n"), std::nullopt);
}

}  // namespace
