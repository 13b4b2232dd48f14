#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform_dbus_testing/DBusMock.h"
#include "testbed/PrivateBus.h"
#include "testbed/TempDir.h"

namespace platform_dbus_testing {

// A test with a private system bus of its own and, when it asks, a python3-dbusmock template on
// it. Both are children of the test, ended by their process ids and waited for after every test
// (the mock first); a test whose processes do not end on request fails.
class MockBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = testbed::PrivateBus::start(folder_.path(), testbed::PrivateBus::Type::system);
        ASSERT_TRUE(started) << started.error();
        bus_ = std::move(*started);
    }

    void TearDown() override {
        // What the test holds on the bus goes first.
        endClients();
        if (mock_) {
            EXPECT_TRUE(mock_->stop());
        }
        if (bus_) {
            EXPECT_TRUE(bus_->stop());
        }
    }

    // Ends the test's own connections before the mock and the bus end.
    virtual void endClients() {}

    void startMock(const std::string& templateName, const std::string& busName) {
        auto mock = DBusMock::start(bus_->address(), templateName, busName);
        ASSERT_TRUE(mock) << mock.error();
        mock_ = std::move(*mock);
    }

    const std::string& address() const { return bus_->address(); }

    testbed::TempDir folder_;
    std::unique_ptr<testbed::PrivateBus> bus_;
    std::unique_ptr<DBusMock> mock_;
};

}  // namespace platform_dbus_testing
