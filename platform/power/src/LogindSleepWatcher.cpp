#include "platform/power/LogindSleepWatcher.h"

#include <cerrno>
#include <utility>
#include <variant>

#include "platform/power/PowerEventSource.h"

namespace platform {

std::expected<std::unique_ptr<LogindSleepWatcher>, Error> LogindSleepWatcher::start(
    std::shared_ptr<DBusConnection> connection, std::weak_ptr<PowerEventSource> source) {
    // The match goes first, so that nothing is missed between the check and the match.
    auto match = connection->matchSignal(
        {.sender = std::string(kBusName),
         .path = "/org/freedesktop/login1",
         .interface = "org.freedesktop.login1.Manager",
         .member = "PrepareForSleep"},
        [source = std::move(source)](const DBusSignal& signal) {
            // A signal that lacks its Boolean is ignored: front() of an empty list is undefined.
            if (signal.arguments.empty()) return;
            const bool* start = std::get_if<bool>(&signal.arguments.front());
            if (start == nullptr) return;
            if (auto target = source.lock()) target->report(*start ? PowerEvent::sleep : PowerEvent::wake);
        });
    if (!match) return std::unexpected(match.error());
    auto present = connection->nameHasOwner(std::string(kBusName));
    if (!present) return std::unexpected(present.error());
    if (!*present) {
        return std::unexpected(Error(std::string(DBusConnection::kErrorDomain), ENOENT,
                                     std::string(kBusName) + " is not on the bus"));
    }
    return std::make_unique<LogindSleepWatcher>(Private(), std::move(connection), std::move(*match));
}

LogindSleepWatcher::LogindSleepWatcher(Private, std::shared_ptr<DBusConnection> connection, DBusMatch match)
    : connection_(std::move(connection)), match_(std::move(match)) {}

}  // namespace platform
