#include "platform/wifi/WifiClient.h"

#include <cerrno>
#include <utility>

#include "platform/base/UTF8.h"
#include "platform/dispatch/DispatchQueue.h"

namespace platform {

namespace {

const std::string kBus(WifiClient::kBusName);
const std::string kManagerPath = "/org/freedesktop/NetworkManager";
const std::string kManagerInterface = "org.freedesktop.NetworkManager";
const std::string kDeviceInterface = "org.freedesktop.NetworkManager.Device";
const std::string kWirelessInterface = "org.freedesktop.NetworkManager.Device.Wireless";
const std::string kAccessPointInterface = "org.freedesktop.NetworkManager.AccessPoint";
const std::string kPropertiesInterface = "org.freedesktop.DBus.Properties";

constexpr std::uint64_t kDeviceTypeWifi = 2;
constexpr std::uint64_t kDeviceStateActivated = 100;

std::uint32_t number(const DBusDictionary& properties, const std::string& key) {
    const auto* value = dbusEntryAs<std::uint64_t>(properties, key);
    return value == nullptr ? 0 : static_cast<std::uint32_t>(*value);
}

std::string text(const DBusDictionary& properties, const std::string& key) {
    const auto* value = dbusEntryAs<std::string>(properties, key);
    return value == nullptr ? std::string() : *value;
}

// Whether a PropertiesChanged of `interface` names a property that the state is read from.
// Strength and LastSeen, which change all the time, are not among them.
bool touchesState(const std::string& interface, const DBusDictionary& changed) {
    auto has = [&changed](const char* name) { return changed.contains(name); };
    if (interface == kDeviceInterface) return has("State") || has("Interface");
    if (interface == kWirelessInterface) return has("ActiveAccessPoint");
    if (interface == kAccessPointInterface) return has("Ssid") || has("HwAddress") || has("Flags") ||
                                                   has("WpaFlags") || has("RsnFlags");
    return false;
}

// What the listener hears about: the device, its name and activity, and the network it has joined
// while it is active. An access point that changes under an inactive device (as it does while a
// connection comes up) is no news until the device is active, so a join is one event, not two.
bool sameAnnouncement(const std::optional<WifiState>& lhs, const std::optional<WifiState>& rhs) {
    if (!lhs || !rhs) return lhs.has_value() == rhs.has_value();
    if (lhs->devicePath != rhs->devicePath || lhs->interfaceName != rhs->interfaceName ||
        lhs->isActive != rhs->isActive) {
        return false;
    }
    return !lhs->isActive || (lhs->bssid == rhs->bssid && lhs->ssid == rhs->ssid && lhs->security == rhs->security);
}

}  // namespace

// One start's bus connection and matches; dropping it ends them.
struct WifiClient::Session {
    std::shared_ptr<DBusConnection> connection;
    std::vector<DBusMatch> matches;
    Listener listener;
};

std::shared_ptr<WifiClient> WifiClient::create() { return create([] { return DBusConnection::openSystemBus(); }); }

std::shared_ptr<WifiClient> WifiClient::create(Connect connect) {
    return std::make_shared<WifiClient>(Private(), std::move(connect));
}

WifiClient::WifiClient(Private, Connect connect)
    : connect_(std::move(connect)), queue_(DispatchQueue::serial("platform.wifi.client")) {}

std::expected<void, Error> WifiClient::startMonitoring(EventType, Listener listener) {
    return queue_->sync([&] { return start(listener); });
}

void WifiClient::stopMonitoring() {
    queue_->sync([this] {
        ++generation_;
        session_.reset();
    });
}

std::optional<WifiState> WifiClient::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::expected<void, Error> WifiClient::start(const Listener& listener) {
    const auto generation = ++generation_;
    session_.reset();
    auto connection = connect_();
    if (!connection) return std::unexpected(connection.error());
    auto session = std::make_shared<Session>(Session{*connection, {}, listener});

    // Handlers run on the bus thread, which must never wait on the bus: each hands its signal on.
    auto forward = [weak = weak_from_this(), generation](const DBusSignal& signal) {
        if (auto self = weak.lock()) {
            self->queue_->async([weak = self->weak_from_this(), generation, signal] {
                if (auto client = weak.lock()) client->handle(generation, signal);
            });
        }
    };
    const DBusSignalRule rules[] = {
        {.sender = kBus, .interface = kPropertiesInterface, .member = "PropertiesChanged"},
        {.sender = kBus, .path = kManagerPath, .interface = kManagerInterface, .member = "DeviceAdded"},
        {.sender = kBus, .path = kManagerPath, .interface = kManagerInterface, .member = "DeviceRemoved"},
        {.sender = "org.freedesktop.DBus", .path = "/org/freedesktop/DBus", .interface = "org.freedesktop.DBus",
         .member = "NameOwnerChanged"},
    };
    // The matches go first, so that nothing between them and the first read is missed.
    for (const auto& rule : rules) {
        auto match = session->connection->matchSignal(rule, forward);
        if (!match) return std::unexpected(match.error());
        session->matches.push_back(std::move(*match));
    }
    session_ = std::move(session);
    auto present = session_->connection->nameHasOwner(kBus);
    if (!present) return std::unexpected(present.error());
    if (!*present) return std::unexpected(Error(std::string(kErrorDomain), ENOENT, kBus + " is not on the bus"));
    // The state found at the start is where changes are measured from, not news itself.
    auto found = read(*session_->connection);
    std::lock_guard lock(mutex_);
    state_ = std::move(found);
    return {};
}

void WifiClient::handle(std::uint64_t generation, const DBusSignal& signal) {
    if (generation != generation_ || !session_) return;
    if (signal.member == "NameOwnerChanged") {
        const auto* name = signal.arguments.empty() ? nullptr : dbusValueAs<std::string>(signal.arguments.front());
        if (name != nullptr && *name == kBus) refresh(true);
        return;
    }
    if (signal.member == "DeviceAdded" || signal.member == "DeviceRemoved") {
        refresh(true);
        return;
    }
    // PropertiesChanged: the interface, the changed values, the invalidated names.
    if (signal.arguments.size() < 2) return;
    const auto* interface = dbusValueAs<std::string>(signal.arguments[0]);
    const auto* changed = dbusValueAs<DBusDictionary>(signal.arguments[1]);
    if (interface == nullptr || changed == nullptr || !touchesState(*interface, *changed)) return;
    const auto current = state();
    const bool ours = current && (signal.path == current->devicePath ||
                                  (!current->accessPointPath.empty() && signal.path == current->accessPointPath));
    if (ours) refresh(false);
}

// Reads the state anew and calls the listener when what it announces changed, or always when
// `announce` (a device came or went, NetworkManager's owner changed).
void WifiClient::refresh(bool announce) {
    auto fresh = read(*session_->connection);
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = !sameAnnouncement(fresh, state_);
        state_ = std::move(fresh);
    }
    if ((changed || announce) && session_->listener) session_->listener();
}

std::optional<WifiState> WifiClient::read(DBusConnection& connection) const {
    auto devices = connection.call({kBus, kManagerPath, kManagerInterface, "GetDevices"});
    if (!devices || devices->empty()) return std::nullopt;
    const auto* paths = dbusValueAs<DBusArray>(devices->front());
    if (paths == nullptr) return std::nullopt;
    for (const auto& entry : *paths) {
        const auto* path = dbusValueAs<std::string>(entry);
        if (path == nullptr) continue;
        auto type = connection.property(kBus, *path, kDeviceInterface, "DeviceType");
        const auto* kind = type ? dbusValueAs<std::uint64_t>(*type) : nullptr;
        if (kind != nullptr && *kind == kDeviceTypeWifi) return readDevice(connection, *path);
    }
    return std::nullopt;
}

std::optional<WifiState> WifiClient::readDevice(DBusConnection& connection, const std::string& path) const {
    WifiState state;
    state.devicePath = path;
    auto device = connection.allProperties(kBus, path, kDeviceInterface);
    if (!device) return state;
    state.interfaceName = text(*device, "Interface");
    state.isActive = number(*device, "State") == kDeviceStateActivated;
    auto wireless = connection.allProperties(kBus, path, kWirelessInterface);
    if (!wireless) return state;
    const std::string accessPoint = text(*wireless, "ActiveAccessPoint");
    if (accessPoint.empty() || accessPoint == "/") return state;
    auto properties = connection.allProperties(kBus, accessPoint, kAccessPointInterface);
    if (!properties) return state;
    state.accessPointPath = accessPoint;
    if (const auto hardware = text(*properties, "HwAddress"); !hardware.empty()) state.bssid = hardware;
    if (const auto* ssid = dbusEntryAs<DBusBytes>(*properties, "Ssid")) {
        // Bytes that are no text stay unnamed, so two byte strings never fold into one name.
        const std::string name(ssid->begin(), ssid->end());
        if (!name.empty() && isValidUTF8(name)) state.ssid = name;
    }
    state.security =
        wifiSecurityOf(number(*properties, "Flags"), number(*properties, "WpaFlags"), number(*properties, "RsnFlags"));
    return state;
}

}  // namespace platform
