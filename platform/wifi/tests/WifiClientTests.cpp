/*
 * Runs the Wi-Fi client on a test bus with a mocked NetworkManager, and checks how a start fails
 * and how the state is read once the service appears and gains a device. The listener records each
 * call, so the test can wait for a count before it looks at the state.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/dbus/DBusConnection.h"
#include "platform/wifi/WifiClient.h"
#include "platform_dbus_testing/MockBusTest.h"
#include "testbed/Recorder.h"

namespace {

using platform::WifiClient;
using platform_dbus_testing::MockValue;

class WifiClientTest : public platform_dbus_testing::MockBusTest {
protected:
    void SetUp() override {
        MockBusTest::SetUp();
        // address() is taken only after the base class has been set up.
        client_ = WifiClient::create([address = address()] { return platform::DBusConnection::open(address); });
    }
    void endClients() override { client_->stopMonitoring(); }
    void startMock() { MockBusTest::startMock("networkmanager", std::string(WifiClient::kBusName)); }

    std::shared_ptr<WifiClient> client_;
    testbed::Recorder<int> events_;
};

TEST_F(WifiClientTest, NetworkManagerAbsentFailsTheStartAndIsReadWhenItAppears) {
    auto started = client_->startMonitoring(WifiClient::EventType::ssidDidChange, [this] { events_.record(1); });
    // The start fails, but its session was stored before the name was looked up, so the client
    // goes on listening and notices the mock below.
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().is(WifiClient::kErrorDomain, ENOENT)) << started.error().description();
    EXPECT_EQ(client_->state(), std::nullopt);

    startMock();
    // A change of the service's owner is announced even when the state stays empty.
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
    // Opening the bus fails before any session exists, and the connection's own error comes back
    // unchanged, hence its domain and not WifiClient's.
    EXPECT_TRUE(started.error().is(platform::DBusConnection::kErrorDomain, ENOENT)) << started.error().description();
    EXPECT_EQ(client->state(), std::nullopt);
}

}  // namespace
