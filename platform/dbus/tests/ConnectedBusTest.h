#pragma once

#include <memory>

#include "platform/dbus/DBusConnection.h"
#include "platform_dbus_testing/MockBusTest.h"

namespace dbus_test {

// A private system bus with one connection of ours to it, closed before the bus ends.
class ConnectedBusTest : public platform_dbus_testing::MockBusTest {
protected:
    void SetUp() override {
        MockBusTest::SetUp();
        auto opened = platform::DBusConnection::open(address());
        ASSERT_TRUE(opened) << opened.error().description();
        connection_ = *opened;
    }
    void endClients() override { connection_.reset(); }

    std::shared_ptr<platform::DBusConnection> connection_;
};

}  // namespace dbus_test
