#pragma once

#include <systemd/sd-bus.h>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dbus/DBusSignal.h"
#include "platform/dbus/DBusSignalRule.h"
#include "platform/error/Error.h"

namespace platform::detail {

// Owns one sd_bus and drives it from the D-Bus thread: waits for what sd-bus asks (readable,
// writable, its own time-out), lets it process, and hands matched signals to their handlers.
//
// sd-bus objects are not thread-safe, so every use of the bus and its messages happens under
// mutex_; signals are copied out as plain values and delivered after the mutex is released.
class BusPump : public std::enable_shared_from_this<BusPump> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Handler = std::function<void(const DBusSignal&)>;

    // Takes the started bus; the pump starts watching it at once.
    static std::shared_ptr<BusPump> start(sd_bus* bus);

    BusPump(Private, sd_bus* bus);
    BusPump(const BusPump&) = delete;
    BusPump& operator=(const BusPump&) = delete;
    ~BusPump();

    // Runs a blocking call on the bus under the mutex, then lets the pump read what the call
    // left queued. Fails with ENOTCONN once the bus is closed.
    std::expected<void, Error> call(const std::function<int(sd_bus*, sd_bus_error*)>& body);

    // Installs a match; the handler's flag ends deliveries at once when cleared.
    std::expected<std::uint64_t, Error> addMatch(const DBusSignalRule& rule, Handler handler,
                                                 std::shared_ptr<std::atomic<bool>> active);
    // Drops the match on the bus thread.
    void removeMatch(std::uint64_t id);
    // Closes the bus on the bus thread.
    void close();

private:
    struct Match {
        BusPump* pump;
        std::uint64_t id;
        Handler handler;
        std::shared_ptr<std::atomic<bool>> active;
        sd_bus_slot* slot = nullptr;
    };
    struct Delivery {
        std::shared_ptr<Match> match;
        DBusSignal signal;
    };

    static int onSignal(sd_bus_message* message, void* userdata, sd_bus_error* error);

    // The following run on the D-Bus thread only.
    void arm();
    void wake();
    void closeLocked();

    std::mutex mutex_;
    sd_bus* bus_;
    std::uint64_t nextMatchId_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Match>> matches_;
    std::vector<Delivery> deliveries_;

    asio::posix::stream_descriptor descriptor_;
    asio::steady_timer timer_;
    std::uint64_t round_ = 0;  // waits of an older round are stale
};

}  // namespace platform::detail
