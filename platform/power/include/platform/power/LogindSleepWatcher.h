#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/dbus/DBusConnection.h"
#include "platform/error/Error.h"
#include "platform/files/FileDescriptor.h"
#include "platform/power/PowerEventSource.h"

namespace platform {

// Reports logind's PrepareForSleep signal: true as a sleep, false as a wake.
//
// While the source has handlers it holds a delay inhibitor of sleep, so that logind waits for
// the sleep handlers before the machine sleeps: on PrepareForSleep(true) the sleep is reported
// first and the inhibitor released after the handlers ran, on the source's queue; after the
// wake it is taken again. logind waits for a delay inhibitor only up to its InhibitDelayMaxSec.
class LogindSleepWatcher : public PowerEventSource::Watcher,
                           public std::enable_shared_from_this<LogindSleepWatcher> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kBusName = "org.freedesktop.login1";
    static constexpr std::string_view kInhibitorWho = "Tavrin";
    static constexpr std::string_view kInhibitorWhy = "Tells its connections that the computer goes to sleep";

    // Listens on the connection, which must reach the system bus with logind on it, and becomes
    // the source's watcher; fails when logind is not there or the bus refuses the match.
    static std::expected<std::shared_ptr<LogindSleepWatcher>, Error> start(
        std::shared_ptr<DBusConnection> connection, const std::shared_ptr<PowerEventSource>& source);

    LogindSleepWatcher(Private, std::shared_ptr<DBusConnection> connection,
                       std::weak_ptr<PowerEventSource> source, std::shared_ptr<DispatchQueue> queue);

    // Takes or releases the inhibitor on the source's queue to match the source.
    void handlersChanged() override;

private:
    void prepareForSleep(bool sleeping);
    // On the source's queue only, as is everything below.
    void updateInhibitor();

    const std::shared_ptr<DBusConnection> connection_;
    const std::weak_ptr<PowerEventSource> source_;
    const std::shared_ptr<DispatchQueue> queue_;
    std::optional<DBusMatch> match_;
    bool asleep_ = false;
    std::optional<FileDescriptor> inhibitor_;
};

}  // namespace platform
