#include "platform/power/LogindSleepWatcher.h"

#include <cerrno>
#include <string>
#include <utility>
#include <variant>

#include "platform/power/PowerLog.h"

namespace platform {

std::expected<std::shared_ptr<LogindSleepWatcher>, Error> LogindSleepWatcher::start(
    std::shared_ptr<DBusConnection> connection, const std::shared_ptr<PowerEventSource>& source) {
    auto watcher = std::make_shared<LogindSleepWatcher>(Private(), connection, source, source->queue());
    // The match goes first, so that nothing is missed between the check and the match.
    auto match = connection->matchSignal(
        {.sender = std::string(kBusName),
         .path = "/org/freedesktop/login1",
         .interface = "org.freedesktop.login1.Manager",
         .member = "PrepareForSleep"},
        [weak = std::weak_ptr(watcher)](const DBusSignal& signal) {
            // A signal that lacks its Boolean is ignored: front() of an empty list is undefined.
            if (signal.arguments.empty()) return;
            const bool* sleeping = std::get_if<bool>(&signal.arguments.front());
            if (sleeping == nullptr) return;
            if (auto self = weak.lock()) self->prepareForSleep(*sleeping);
        });
    if (!match) return std::unexpected(match.error());
    watcher->match_.emplace(std::move(*match));
    auto present = connection->nameHasOwner(std::string(kBusName));
    if (!present) return std::unexpected(present.error());
    if (!*present) {
        return std::unexpected(Error(std::string(DBusConnection::kErrorDomain), ENOENT,
                                     std::string(kBusName) + " is not on the bus"));
    }
    source->setWatcher(watcher);
    return watcher;
}

LogindSleepWatcher::LogindSleepWatcher(Private, std::shared_ptr<DBusConnection> connection,
                                       std::weak_ptr<PowerEventSource> source, std::shared_ptr<DispatchQueue> queue)
    : connection_(std::move(connection)), source_(std::move(source)), queue_(std::move(queue)) {}

void LogindSleepWatcher::handlersChanged() {
    queue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->updateInhibitor();
    });
}

// On the bus thread. The event goes to the source's queue first, and the inhibitor's turn
// after it on the same queue, so the sleep handlers have run when it is released.
void LogindSleepWatcher::prepareForSleep(bool sleeping) {
    if (auto source = source_.lock()) source->report(sleeping ? PowerEvent::sleep : PowerEvent::wake);
    queue_->async([weak = weak_from_this(), sleeping] {
        if (auto self = weak.lock()) {
            self->asleep_ = sleeping;
            self->updateInhibitor();
        }
    });
}

void LogindSleepWatcher::updateInhibitor() {
    auto source = source_.lock();
    const bool wanted = !asleep_ && source && source->hasHandlers();
    if (!wanted) {
        inhibitor_.reset();
        return;
    }
    if (inhibitor_) return;
    auto taken = connection_->callReturningDescriptor(
        {.destination = std::string(kBusName),
         .path = "/org/freedesktop/login1",
         .interface = "org.freedesktop.login1.Manager",
         .member = "Inhibit"},
        {"sleep", std::string(kInhibitorWho), std::string(kInhibitorWhy), "delay"});
    if (!taken) {
        powerLog("logind refused a sleep inhibitor (" + taken.error().description() +
                 "); sleep handlers may run after the machine slept");
        return;
    }
    inhibitor_.emplace(*taken);
}

}  // namespace platform
