/*
 * Checks how updown events from charon map to a status for one connection. Messages are built by
 * hand in the shape charon sends and passed to statusAfterEvent together with the connection's
 * name. An empty optional as the expected result means that the event says nothing about our
 * status.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/systemvpn/service/CharonEvents.h"

namespace {

using platform::SystemVPNStatus;
using platform::systemvpn::ViciMessage;

// An SA section as charon sends it in ike-updown and child-updown, with the child sections charon
// names "<child>-<unique id>" and marks with the child's name.
ViciMessage sa(const char* child = nullptr) {
    ViciMessage section;
    section.set("uniqueid", "1").set("version", "2").set("state", "ESTABLISHED").set("remote-host", "10.1.0.1");
    // Without a child the "child-sas" section is missing altogether, which is how the IKE SA looks
    // before its child exists or in the down cases.
    if (child != nullptr) {
        section.setSection("child-sas", ViciMessage().setSection(
                                            std::string(child) + "-1",
                                            ViciMessage().set("name", child).set("state", "INSTALLED").setList("remote-ts", {"0.0.0.0/0"})));
    }
    return section;
}

TEST(CharonEventsTest, UpdownEventsOfOurConnectionGiveItsStatus) {
    const auto ours = "tavrin-1000";
    // A message without an "up" entry stands for going down. Only an installed child makes us
    // connected and only the loss of the IKE SA makes us disconnected; the other rows must give no
    // status. Several rows use names that merely begin like ours, with a further digit or a suffix
    // that is not a number, so matching by prefix alone would fail them.
    const struct {
        const char* name;
        const char* event;
        ViciMessage message;
        std::optional<SystemVPNStatus> status;
    } cases[] = {
        {"our child up", "child-updown", ViciMessage().set("up", "yes").setSection(ours, sa(ours)), SystemVPNStatus::connected},
        {"our child up, section named after the child alone", "child-updown",
         ViciMessage().set("up", "yes").setSection(ours, ViciMessage().setSection("child-sas", ViciMessage().setSection(ours, ViciMessage().set("state", "INSTALLED")))),
         SystemVPNStatus::connected},
        {"our child down while the IKE SA stays", "child-updown", ViciMessage().setSection(ours, sa(ours)), std::nullopt},
        {"our IKE SA up before its child", "ike-updown", ViciMessage().set("up", "yes").setSection(ours, sa()), std::nullopt},
        {"our IKE SA down", "ike-updown", ViciMessage().setSection(ours, sa()), SystemVPNStatus::disconnected},
        {"another connection's child up", "child-updown",
         ViciMessage().set("up", "yes").setSection("tavrin-1001", sa("tavrin-1001")), std::nullopt},
        {"another connection's IKE SA down", "ike-updown", ViciMessage().setSection("tavrin-10000", sa()), std::nullopt},
        {"a child of a name that only starts like ours", "child-updown",
         ViciMessage().set("up", "yes").setSection(ours, ViciMessage().setSection(
             "child-sas", ViciMessage().setSection("tavrin-1000-x", ViciMessage().set("state", "INSTALLED")))),
         std::nullopt},
        {"a rekey", "child-rekey", ViciMessage().setSection(ours, sa(ours)), std::nullopt},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, since all rows share the one expectation
        // below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::systemvpn::statusAfterEvent(c.event, c.message, ours), c.status);
    }
}

}  // namespace
