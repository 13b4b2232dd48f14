/*
 * Runs Skyvet, and in one test the whole WLANModule, against a mock NetworkManager on a private
 * D-Bus. The test changes the mock's devices, access points and properties through its control
 * methods; the Wi-Fi client hears of it over the bus and Skyvet calls its listener. The tests that
 * join a network wait for the expected number of events before they read the result, because the
 * news arrives asynchronously.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WLANTestSupport.h"
#include "platform/dbus/DBusConnection.h"
#include "platform/power/PowerEventSource.h"
#include "platform_dbus_testing/MockBusTest.h"
#include "skyvet/PrimaryInterfaceMonitor.h"
#include "skyvet/Skyvet.h"
#include "skyvet/WLANModule.h"
#include "testbed/Recorder.h"

namespace {

using platform_dbus_testing::MockValue;
using skyvet::Skyvet;
using skyvet::WLANError;

const std::string kManagerPath = "/org/freedesktop/NetworkManager";
// python-dbusmock answers control calls on this interface, both its own AddProperty and the
// template's methods such as AddWiFiDevice.
const std::string kMock = "org.freedesktop.DBus.Mock";
const std::string kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
const std::string kAccessPoint = "org.freedesktop.NetworkManager.AccessPoint";

class RecordingListener : public skyvet::SkyvetListener {
public:
    void connectionDidChange() override { events.record(1); }
    testbed::Recorder<int> events;
};

// NetworkManager from python3-dbusmock on a private system bus, both children of the test.
class SkyvetWiFiOverNetworkManagerTest : public platform_dbus_testing::MockBusTest {
protected:
    // The bus comes first, as its address is needed below, and the mock takes NetworkManager's
    // name before a client is made. The address is captured when the factory is made, so the
    // factory does not reach back into the fixture.
    void SetUp() override {
        MockBusTest::SetUp();
        startMock("networkmanager", std::string(platform::WifiClient::kBusName));
        skyvet_ = Skyvet::create(
            platform::WifiClient::create([address = address()] { return platform::DBusConnection::open(address); }));
    }
    void endClients() override {
        if (skyvet_) {
            skyvet_->stopMonitoring();
        }
    }

    // Returns the reply as text; for the calls that add a device, access point or connection, the
    // tests use it as the new object's path. A failed call is recorded as a test failure and gives
    // an empty string, so the test goes on.
    std::string call(const std::string& path, const std::string& member, const std::vector<MockValue>& arguments) {
        auto reply = mock_->call(path, kMock, member, arguments);
        EXPECT_TRUE(reply) << reply.error();
        return reply.value_or(std::string());
    }
    // A Wi-Fi device with the property the template leaves out: no active access point.
    std::string addDevice() {
        // "wifi0" names the mock's object, "wlp2s0" the interface that interface() must report.
        const auto device = call(kManagerPath, "AddWiFiDevice",
                                 {MockValue::text("wifi0"), MockValue::text("wlp2s0"), MockValue::int32(30)});
        // "/" is the D-Bus path NetworkManager uses for no object. activeAccessPoint later changes
        // this property.
        call(device, "AddProperty",
             {MockValue::text(kWireless), MockValue::text("ActiveAccessPoint"), MockValue::variant(MockValue::path("/"))});
        return device;
    }
    // Only the device, the names, the address and the security flags are left to the caller; 0
    // there is an open network. The path returned is what activeAccessPoint takes.
    std::string addAccessPoint(const std::string& device, const std::string& name, const std::string& ssid,
                               const std::string& bssid, std::uint32_t security) {
        return call(kManagerPath, "AddAccessPoint",
                    {MockValue::text(device), MockValue::text(name), MockValue::text(ssid), MockValue::text(bssid),
                     MockValue::uint32(2), MockValue::uint32(2412), MockValue::uint32(54000), MockValue::byte(80),
                     MockValue::uint32(security)});
    }
    // Through the template's SetProperty, which sends the standard PropertiesChanged.
    void update(const std::string& path, const std::string& interface, const std::string& name, MockValue value) {
        // D-Bus properties travel as variants, so the value is wrapped here and callers pass it
        // plain.
        call(kManagerPath, "SetProperty",
             {MockValue::text(path), MockValue::text(interface), MockValue::text(name), MockValue::variant(std::move(value))});
    }
    // Passing "/" leaves the current network.
    void activeAccessPoint(const std::string& device, const std::string& accessPoint) {
        update(device, kWireless, "ActiveAccessPoint", MockValue::path(accessPoint));
    }

    std::shared_ptr<Skyvet> skyvet_;
};

// identifier also serves as the expected bssid, and as the visible name when ssid is absent.
struct Expected {
    std::optional<std::string> identifier;  // absent: emptyIdentifier
    std::optional<std::string> ssid;
    bool secure = false;
    bool active = false;
};

// The steps run in order on one device, and events counts from the start of the test. A strength
// change must add no event, so its count stays at 1. A name with the bytes ff fe 41 is not valid
// UTF-8, and like an empty name it leaves ssid absent, with the address as the visible name.
TEST_F(SkyvetWiFiOverNetworkManagerTest, JoinedNetworkFollowsNetworkManager) {
    const auto device = addDevice();
    auto listener = std::make_shared<RecordingListener>();
    skyvet_->setListener(listener);
    skyvet_->startMonitoring(platform::WifiClient::EventType::ssidDidChange);

    // Filled in by the steps as they run; the lambdas capture them by reference, so they must
    // outlive the table.
    std::string home;
    std::string cafe;
    std::string hidden;
    struct Step {
        const char* name;
        std::function<void()> act;
        std::size_t events;  // events heard so far
        Expected expected;
    } steps[] = {
        {"a device but no access point", [] {}, 0, {}},
        {"join a WPA-PSK access point",
         [&] {
             // The step makes several calls to the mock but expects one event in all.
             home = addAccessPoint(device, "home", "HomeNet", "00:11:22:33:44:55", 0x100);
             activeAccessPoint(device, home);
             const auto connection = call(kManagerPath, "AddWiFiConnection",
                                          {MockValue::text(device), MockValue::text("homeconnection"),
                                           MockValue::text("HomeNet"), MockValue::text("wpa-psk")});
             call(kManagerPath, "AddActiveConnection",
                  {MockValue::list("s", {MockValue::text(device)}), MockValue::text(connection), MockValue::text(home),
                   MockValue::text("homeactive"), MockValue::uint32(2)});
         },
         1, {"00:11:22:33:44:55", "HomeNet", true, true}},
        {"a strength change", [&] { update(home, kAccessPoint, "Strength", MockValue::byte(20)); }, 1,
         {"00:11:22:33:44:55", "HomeNet", true, true}},
        {"switch to an open access point",
         [&] {
             cafe = addAccessPoint(device, "cafe", "Cafe", "66:77:88:99:aa:bb", 0);
             activeAccessPoint(device, cafe);
         },
         2, {"66:77:88:99:aa:bb", "Cafe", false, true}},
        {"a name that is not UTF-8",
         [&] { update(cafe, kAccessPoint, "Ssid", MockValue::bytes({0xff, 0xfe, 0x41})); }, 3,
         {"66:77:88:99:aa:bb", std::nullopt, false, true}},
        {"an access point with an empty name",
         [&] {
             hidden = addAccessPoint(device, "hidden", "", "cc:dd:ee:ff:00:11", 0);
             activeAccessPoint(device, hidden);
         },
         4, {"cc:dd:ee:ff:00:11", std::nullopt, false, true}},
        {"leave",
         [&] {
             // The two calls together must give one event, and by then isActive must already be
             // false.
             call(kManagerPath, "RemoveActiveConnection",
                  {MockValue::text(device), MockValue::text("/org/freedesktop/NetworkManager/ActiveConnection/homeactive")});
             activeAccessPoint(device, "/");
         },
         5, {std::nullopt, std::nullopt, false, false}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        ASSERT_TRUE(listener->events.waitForCount(step.events));
        // Events come in order: a wrong one before this step's would show in the count now.
        EXPECT_EQ(listener->events.count(), step.events);
        const auto interface = skyvet_->interface();
        ASSERT_TRUE(interface);
        EXPECT_EQ(interface->name, "wlp2s0");
        if (step.expected.active) {
            // A step's event comes once its state is in place; an inactive step may still be settling.
            EXPECT_TRUE(interface->isActive);
        }
        // The first step expects no event, so there is nothing to wait for and isActive is left
        // unchecked; its record is still read and must fail with emptyIdentifier. The leave step
        // waited for its event, so its interface is checked here and its record is skipped.
        if (!step.expected.active && step.events > 0) {
            EXPECT_FALSE(interface->isActive);
            continue;
        }
        const auto record = skyvet_->currentRecord();
        ASSERT_EQ(record.has_value(), step.expected.identifier.has_value());
        if (!record) {
            EXPECT_EQ(record.error(), WLANError::emptyIdentifier);
            continue;
        }
        EXPECT_EQ((*record)->identifier(), *step.expected.identifier);
        EXPECT_EQ((*record)->bssid(), step.expected.identifier);
        EXPECT_EQ((*record)->ssid(), step.expected.ssid);
        EXPECT_EQ((*record)->visibleName(), step.expected.ssid.value_or(*step.expected.identifier));
        EXPECT_EQ((*record)->isSecure(), step.expected.secure);
    }
}

TEST_F(SkyvetWiFiOverNetworkManagerTest, WithoutAWiFiDeviceThereIsNoInterface) {
    // The manager does have a device, but not a Wi-Fi one, which gives noInterface rather than
    // emptyIdentifier.
    call(kManagerPath, "AddEthernetDevice", {MockValue::text("eth0"), MockValue::text("eth0"), MockValue::int32(100)});
    skyvet_->startMonitoring(platform::WifiClient::EventType::ssidDidChange);
    EXPECT_FALSE(skyvet_->interface());
    const auto record = skyvet_->currentRecord();
    // Stops here on a value, because error() may be called only when there is none.
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), WLANError::noInterface);
}

class NetworkManagerRecordingDelegate : public skyvet::WLANModuleDelegate {
public:
    void wlanModule(skyvet::WLANModule&, const std::shared_ptr<skyvet::WiFiRecord>& record) override {
        records.record(record);
    }
    testbed::Recorder<std::shared_ptr<skyvet::WiFiRecord>> records;
};

// The two rules differ, so the ask in the last check shows that the network was taken as
// unsecured.
class OpenNetworksAsk : public skyvet::WLANPreferencesManagable {
public:
    skyvet::WiFiRule securedWiFiRule() const override { return skyvet::WiFiRule::connect; }
    skyvet::WiFiRule unsecuredWiFiRule() const override { return skyvet::WiFiRule::ask; }
};

// The whole module over the mock; the debounce waits its real 2 s here.
TEST_F(SkyvetWiFiOverNetworkManagerTest, ModuleHandsAJoinedNetworkToItsDelegate) {
    const auto device = addDevice();
    // Held here for the whole test: the module does not keep its preferences alive, and decides
    // nothing once they are gone.
    auto settora = std::make_shared<OpenNetworksAsk>();
    auto module = skyvet::WLANModule::create(
        {settora, skyvet::WLANStorage::create(std::make_shared<skyvet_test::InMemoryWLANRecordStore>())},
        {skyvet_,
         // No routing tables to read: every interface may carry the traffic.
         skyvet::PrimaryInterfaceMonitor::create([] { return std::unexpected(platform::Error::posix(EACCES)); }),
         tessary::Sandman::create(platform::PowerEventSource::create())});
    auto delegate = std::make_shared<NetworkManagerRecordingDelegate>();
    module->setDelegate(delegate);
    module->makeWLANProtection(true);
    // Starts with no network joined, so the one added below counts as new.
    module->start();

    const auto cafe = addAccessPoint(device, "cafe", "Cafe", "66:77:88:99:aa:bb", 0);
    activeAccessPoint(device, cafe);
    const auto connection = call(kManagerPath, "AddWiFiConnection",
                                 {MockValue::text(device), MockValue::text("cafeconnection"), MockValue::text("Cafe"),
                                  MockValue::text("none")});
    call(kManagerPath, "AddActiveConnection",
         {MockValue::list("s", {MockValue::text(device)}), MockValue::text(connection), MockValue::text(cafe),
          MockValue::text("cafeactive"), MockValue::uint32(2)});

    ASSERT_TRUE(delegate->records.waitForCount(1));
    const auto record = delegate->records.values().front();
    EXPECT_EQ(record->identifier(), "66:77:88:99:aa:bb");
    EXPECT_EQ(record->name(), "Cafe");
    EXPECT_EQ(record->rule(), skyvet::WiFiRule::ask);
    // Ends the module while the mock bus it listens to is still running.
    module->invalidate();
}

}  // namespace
