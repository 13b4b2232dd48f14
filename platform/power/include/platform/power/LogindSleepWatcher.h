#pragma once

#include <expected>
#include <memory>

#include "platform/dbus/DBusConnection.h"
#include "platform/error/Error.h"

namespace platform {

class PowerEventSource;

// Reports logind's PrepareForSleep signal: true as a sleep, false as a wake.
class LogindSleepWatcher {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kBusName = "org.freedesktop.login1";

    // Listens on the connection, which must reach the system bus with logind on it; fails when
    // logind is not there or the bus refuses the match.
    static std::expected<std::unique_ptr<LogindSleepWatcher>, Error> start(
        std::shared_ptr<DBusConnection> connection, std::weak_ptr<PowerEventSource> source);

    LogindSleepWatcher(Private, std::shared_ptr<DBusConnection> connection, DBusMatch match);

private:
    std::shared_ptr<DBusConnection> connection_;
    DBusMatch match_;
};

}  // namespace platform
