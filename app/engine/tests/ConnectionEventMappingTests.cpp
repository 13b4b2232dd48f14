/*
 * Pins how VPN and proxy statuses translate into connection events and states, and the numeric
 * tags of the events. The two table tests pass each listed status through connectionEvent and
 * ConnectionState::with, which must agree with the same row. The last test walks the event
 * enumeration itself.
 */
#include <gtest/gtest.h>

#include <utility>

#include "tavrin/ConnectionEventMapping.h"
#include "tessary/ConnectionState.h"

namespace tavrin {
namespace {

using tessary::ConnectionState;
using tessary::ProxyStatus;
using tessary::VPNStatus;

// Each status with the event the parts hear and the state the observers see.
TEST(ConnectionEventMappingTest, EveryVPNStatusHasItsEventAndState) {
    // Six statuses fold into four outcomes: invalid counts as disconnected, and reasserting as
    // connecting. The rows are listed by hand, so a new status is checked only once it has a row.
    const struct {
        VPNStatus status;
        ConnectionEvent event;
        ConnectionState state;
    } rows[] = {
        {VPNStatus::invalid, ConnectionEvent::disconnected, ConnectionState::disconnected},
        {VPNStatus::connecting, ConnectionEvent::connecting, ConnectionState::connecting},
        {VPNStatus::reasserting, ConnectionEvent::connecting, ConnectionState::connecting},
        {VPNStatus::disconnecting, ConnectionEvent::disconnecting, ConnectionState::disconnecting},
        {VPNStatus::connected, ConnectionEvent::connected, ConnectionState::connected},
        {VPNStatus::disconnected, ConnectionEvent::disconnected, ConnectionState::disconnected},
    };
    for (const auto& row : rows) {
        // EXPECT rather than ASSERT, so one wrong row does not hide the others.
        EXPECT_EQ(connectionEvent(row.status), row.event);
        EXPECT_EQ(ConnectionState::with(row.status), row.state);
    }
}

TEST(ConnectionEventMappingTest, EveryProxyStatusHasItsEventAndState) {
    const struct {
        ProxyStatus status;
        ConnectionEvent event;
        ConnectionState state;
    } rows[] = {
        {ProxyStatus::running, ConnectionEvent::connected, ConnectionState::connected},
        {ProxyStatus::stopped, ConnectionEvent::disconnected, ConnectionState::disconnected},
        {ProxyStatus::enabling, ConnectionEvent::connecting, ConnectionState::connecting},
        {ProxyStatus::disabling, ConnectionEvent::disconnecting, ConnectionState::disconnecting},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(connectionEvent(row.status), row.event);
        EXPECT_EQ(ConnectionState::with(row.status), row.state);
    }
}

TEST(ConnectionEventMappingTest, TagsKeepTheirOrder) {
    int tag = 0;
    // Raw values must run from 0 without gaps in declaration order: the first event is 0, the
    // seventh 6.
    for (const auto event : platform::allCases<ConnectionEvent>())
        EXPECT_EQ(platform::rawValue(event), tag++);
    // An eighth event appended with value 7 would pass the loop and fail only here.
    EXPECT_EQ(tag, 7);
}

}  // namespace
}  // namespace tavrin
