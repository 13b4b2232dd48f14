/*
 * Runs a table of argument lists through findCommand and checkArguments and compares each verdict
 * with the expected one. It then checks that the command and callback tables do not answer for
 * each other.
 */
#include <gtest/gtest.h>

#include "helper/protocol/Selectors.h"

namespace {

using helper::protocol::checkArguments;
using helper::protocol::findCommand;
using Json = nlohmann::ordered_json;

TEST(Selectors, ArgumentsAreCheckedByCountAndType) {
    struct Case {
        std::string_view selector;
        Json arguments;
        bool accepted;
    };
    // The refused rows are mostly near misses of accepted ones: one argument too few, a number
    // inside the string list, 0 in place of a boolean, and the ports just outside 0 to 65535.
    const Case cases[] = {
        {.selector = "enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:",
         .arguments = Json::array({Json::array({"203.0.113.7"}), false, true}), .accepted = true},
        {.selector = "enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:",
         .arguments = Json::array({Json::array({"203.0.113.7"}), false}), .accepted = false},
        {.selector = "enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:",
         .arguments = Json::array({Json::array({7}), false, true}), .accepted = false},
        {.selector = "enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:",
         .arguments = Json::array({Json::array({"a"}), 0, true}), .accepted = false},
        {.selector = "enableSystemProxyOnPort:", .arguments = Json::array({1080}), .accepted = true},
        {.selector = "enableSystemProxyOnPort:", .arguments = Json::array({65536}), .accepted = false},
        {.selector = "enableSystemProxyOnPort:", .arguments = Json::array({-1}), .accepted = false},
        {.selector = "installFromBundleWithToken:completion:", .arguments = Json::array({"AAEC"}), .accepted = true},
        {.selector = "installFromBundleWithToken:completion:", .arguments = Json::array({"not base64"}),
         .accepted = false},
        {.selector = "startWireguardTunnelWith:toolPath:", .arguments = Json::array({Json::object(), "/usr/bin/wg"}),
         .accepted = true},
        {.selector = "startWireguardTunnelWith:toolPath:", .arguments = Json::array({"config", "/usr/bin/wg"}),
         .accepted = false},
        {.selector = "getVersion:", .arguments = Json::array({1}), .accepted = false},
    };
    for (const auto& row : cases) {
        // Names the row in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(std::string(row.selector) + " " + row.arguments.dump());
        const auto* selector = findCommand(row.selector);
        // Stops the test on a null pointer, which the next line would dereference.
        ASSERT_NE(selector, nullptr);
        EXPECT_EQ(checkArguments(*selector, row.arguments).has_value(), row.accepted);
    }
    // An unlisted name gives null, and so does a callback's name looked up as a command; the last
    // line shows that this name does exist among the callbacks.
    EXPECT_EQ(findCommand("rm -rf /"), nullptr);
    EXPECT_EQ(findCommand("generalLog:"), nullptr);
    EXPECT_NE(helper::protocol::findCallback("generalLog:"), nullptr);
}

}  // namespace
