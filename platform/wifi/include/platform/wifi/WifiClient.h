#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbus/DBusConnection.h"
#include "platform/error/Error.h"
#include "platform/wifi/WifiState.h"

namespace platform {

class DispatchQueue;

// The Wi-Fi client: the default Wi-Fi interface and its joined network, read from NetworkManager
// on the system bus, and an event when the joined network changes.
//
// The state is kept on the client's own serial queue: starting fills it with bounded calls, and
// each relevant signal (handed from the bus thread to that queue) reads it again. The listener is
// called on that queue once the new state is in place. Reads answer from the state under a lock
// and never call the bus, so they may be made from the listener or any queue.
class WifiClient : public std::enable_shared_from_this<WifiClient> {
    struct Private {
        explicit Private() = default;
    };

public:
    // The events a client reports; there is one.
    enum class EventType { ssidDidChange };
    using Listener = std::function<void()>;
    using Connect = std::function<std::expected<std::shared_ptr<DBusConnection>, Error>()>;

    static constexpr std::string_view kBusName = "org.freedesktop.NetworkManager";
    static constexpr std::string_view kErrorDomain = "WifiClient";

    // Reads the system bus.
    static std::shared_ptr<WifiClient> create();
    // Reads the bus `connect` opens (a test's private bus).
    static std::shared_ptr<WifiClient> create(Connect connect);

    WifiClient(Private, Connect connect);
    WifiClient(const WifiClient&) = delete;
    WifiClient& operator=(const WifiClient&) = delete;

    // Listens and reads the state. Fails when there is no bus, or NetworkManager is not on it;
    // in the second case the client still listens, and reads NetworkManager's state when it
    // appears. Starting again first stops.
    std::expected<void, Error> startMonitoring(EventType event, Listener listener);
    // Ends listening; the state stays as it was last read.
    void stopMonitoring();

    // The state of the default Wi-Fi interface; none when there is none.
    std::optional<WifiState> state() const;

private:
    struct Session;

    // On the queue.
    std::expected<void, Error> start(const Listener& listener);
    void handle(std::uint64_t generation, const DBusSignal& signal);
    void refresh(bool announce);
    std::optional<WifiState> read(DBusConnection& connection) const;
    std::optional<WifiState> readDevice(DBusConnection& connection, const std::string& path) const;

    const Connect connect_;
    const std::shared_ptr<DispatchQueue> queue_;

    // Confined to the queue.
    std::shared_ptr<Session> session_;
    std::uint64_t generation_ = 0;

    mutable std::mutex mutex_;
    std::optional<WifiState> state_;
};

}  // namespace platform
