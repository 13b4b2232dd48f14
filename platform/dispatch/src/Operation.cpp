#include "platform/dispatch/Operation.h"

#include <utility>
#include <vector>

namespace platform {

void Operation::start() {
    if (isFinished() || isExecuting()) return;
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    setExecuting(true);
    main();
    setExecuting(false);
    setFinished(true);
}

void Operation::main() {}

void Operation::cancel() { cancelled_.store(true); }

bool Operation::isCancelled() const { return cancelled_.load(); }

bool Operation::isExecuting() const { return executing_.load(); }

bool Operation::isFinished() const { return finished_.load(); }

bool Operation::isAsynchronous() const { return false; }

bool Operation::isReady() const { return true; }

Operation::ObserverId Operation::addStateObserver(StateObserver observer) {
    std::lock_guard lock(observersMutex_);
    const auto id = nextObserverId_++;
    observers_.emplace(id, std::make_shared<StateObserver>(std::move(observer)));
    return id;
}

void Operation::removeStateObserver(ObserverId id) {
    std::shared_ptr<StateObserver> removed;
    {
        std::lock_guard lock(observersMutex_);
        auto found = observers_.find(id);
        if (found == observers_.end()) return;
        removed = std::move(found->second);
        observers_.erase(found);
    }
    // What the observer captured is released here, outside the lock.
}

void Operation::willChangeValue(std::string_view key) { notify(key, ChangePhase::willChange); }

void Operation::didChangeValue(std::string_view key) { notify(key, ChangePhase::didChange); }

void Operation::notify(std::string_view key, ChangePhase phase) {
    std::vector<std::shared_ptr<StateObserver>> snapshot;
    {
        std::lock_guard lock(observersMutex_);
        snapshot.reserve(observers_.size());
        for (const auto& [id, observer] : observers_) snapshot.push_back(observer);
    }
    for (const auto& observer : snapshot) (*observer)(*this, key, phase);
}

void Operation::setExecuting(bool executing) {
    willChangeValue(kIsExecuting);
    executing_.store(executing);
    didChangeValue(kIsExecuting);
}

void Operation::setFinished(bool finished) {
    willChangeValue(kIsFinished);
    finished_.store(finished);
    didChangeValue(kIsFinished);
}

}  // namespace platform
