/*
 * Runs a table of endpoint texts through the parser and compares the normalised text of each
 * accepted one, or the refusal. No name is looked up and no network is used.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "helpertool/tunnels/WireguardEndpoint.h"

namespace {

using helpertool::tunnels::parseWireguardEndpoint;

// Each accepted form and the text wg and the UAPI socket get; std::nullopt for a refusal.
TEST(WireguardEndpoint, AcceptsTheFourFormsAndBracketsIPv6) {
    struct Row {
        const char* given;
        std::optional<std::string> used;
    };
    // In the unbracketed form the last colon splits off the port: "2001:DB8:0::1:443" is address
    // 2001:DB8:0::1 and port 443, and the address comes out shortened and in lower case. Ports run
    // from 1 to 65535, so 0 and 65536 are refused, as is a sign before the digits. Brackets are
    // for IPv6 only.
    for (const auto& row : {
             Row{.given = "10.200.2.2:51820", .used = "10.200.2.2:51820"},
             Row{.given = "[fd00::2]:51820", .used = "[fd00::2]:51820"},
             Row{.given = "fd00::2:51820", .used = "[fd00::2]:51820"},  // unbracketed: port after the last colon
             Row{.given = "2001:DB8:0::1:443", .used = "[2001:db8::1]:443"},
             Row{.given = "vpn.example.test:1", .used = "vpn.example.test:1"},
             Row{.given = "10.0.0.1:65535", .used = "10.0.0.1:65535"},
             Row{.given = "10.0.0.1:0", .used = std::nullopt},
             Row{.given = "10.0.0.1:65536", .used = std::nullopt},
             Row{.given = "10.0.0.1", .used = std::nullopt},
             Row{.given = "[10.0.0.1]:80", .used = std::nullopt},
             Row{.given = "[fd00::2]51820", .used = std::nullopt},
             Row{.given = "-bad.test:80", .used = std::nullopt},
             Row{.given = "host name:80", .used = std::nullopt},
             Row{.given = "10.0.0.1:+80", .used = std::nullopt},
             Row{.given = "", .used = std::nullopt},
         }) {
        const auto parsed = parseWireguardEndpoint(row.given);
        // Comparing acceptance first guarantees that row.used holds a value wherever it is
        // dereferenced below.
        ASSERT_EQ(parsed.has_value(), row.used.has_value()) << row.given;
        if (parsed) {
            EXPECT_EQ(parsed->text(), *row.used) << row.given;
        }
    }
}

}  // namespace
