/*
 * Chooses what feeds the source with sleep and wake events: logind is tried first, and a failure
 * on that path, from opening the bus to starting the watcher, selects the clock comparison
 * instead.
 */
#include "SystemSleepWatch.h"

#include <string>

#include "platform/power/ClockGapDetector.h"
#include "platform/power/LogindSleepWatcher.h"
#include "platform/power/PowerEventSource.h"
#include "platform/power/PowerLog.h"

namespace platform {

namespace {

std::expected<std::shared_ptr<LogindSleepWatcher>, Error> watchLogind(
    const std::shared_ptr<PowerEventSource>& source) {
    auto connection = DBusConnection::openSystemBus();
    if (!connection) return std::unexpected(connection.error());
    return LogindSleepWatcher::start(std::move(*connection), source);
}

}  // namespace

std::shared_ptr<void> startSystemSleepWatch(const std::shared_ptr<PowerEventSource>& source) {
    auto watcher = watchLogind(source);
    if (watcher) {
        powerLog("Watching logind for sleep and wake");
        // Converting to shared_ptr<void> keeps the original deleter, so callers can own either
        // watcher without knowing its type.
        return *watcher;
    }
    powerLog("logind is not available (" + watcher.error().description() + "); detecting sleep from clock gaps");
    return ClockGapDetector::create(source);
}

}  // namespace platform
