#include <gtest/gtest.h>

#include <memory>

#include "platform/dbus/DBusConnection.h"
#include "platform/wifi/WifiClient.h"
#include "platform_dbus_testing/DBusMock.h"
#include "testbed/PrivateBus.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"

namespace {

using platform::WifiClient;
using platform_dbus_testing::MockValue;

class WifiClientTest : public testing::Test {
protected:
    void SetUp() override {
        auto started = testbed::PrivateBus::start(folder_.path(), testbed::PrivateBus::Type::system);
        ASSERT_TRUE(started) << started.error();
        bus_ = std::move(*started);
        client_ = WifiClient::create([address = bus_->address()] { return platform::DBusConnection::open(address); });
    }
    void TearDown() override {
        if (client_) {
            client_->stopMonitoring();
        }
        if (mock_) {
            EXPECT_TRUE(mock_->stop());
        }
        if (bus_) {
            EXPECT_TRUE(bus_->stop());
        }
    }

    void startMock() {
        auto mock = platform_dbus_testing::DBusMock::start(bus_->address(), "networkmanager",
                                                           std::string(WifiClient::kBusName));
        ASSERT_TRUE(mock) << mock.error();
        mock_ = std::move(*mock);
    }

    testbed::TempDir folder_;
    std::unique_ptr<testbed::PrivateBus> bus_;
    std::unique_ptr<platform_dbus_testing::DBusMock> mock_;
    std::shared_ptr<WifiClient> client_;
    testbed::Recorder<int> events_;
};

TEST_F(WifiClientTest, NetworkManagerAbsentFailsTheStartAndIsReadWhenItAppears) {
    auto started = client_->startMonitoring(WifiClient::EventType::ssidDidChange, [this] { events_.record(1); });
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().is(WifiClient::kErrorDomain, ENOENT)) << started.error().description();
    EXPECT_EQ(client_->state(), std::nullopt);

    startMock();
    ASSERT_TRUE(events_.waitForCount(1));
    // The template starts without devices: still no Wi-Fi interface, but the state was read.
    EXPECT_EQ(client_->state(), std::nullopt);

    auto device = mock_->call("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock", "AddWiFiDevice",
                              {MockValue::text("wifi0"), MockValue::text("wlp2s0"), MockValue::int32(30)});
    ASSERT_TRUE(device) << device.error();
    ASSERT_TRUE(events_.waitForCount(2));
    const auto state = client_->state();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->interfaceName, "wlp2s0");
    EXPECT_FALSE(state->isActive);
}

TEST_F(WifiClientTest, NoBusFailsTheStart) {
    auto client = WifiClient::create(
        [path = folder_.path() / "none"] { return platform::DBusConnection::open("unix:path=" + path.string()); });
    auto started = client->startMonitoring(WifiClient::EventType::ssidDidChange, [] {});
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().is(platform::DBusConnection::kErrorDomain, ENOENT)) << started.error().description();
    EXPECT_EQ(client->state(), std::nullopt);
}

}  // namespace
