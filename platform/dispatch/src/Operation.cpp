/*
 * Carries a unit of work through ready, executing and finished, and tells observers around each
 * change of the last two. An operation holds its dependencies strongly and watches each for its
 * finish; that finish, a cancel or a changed dependency calls the readiness listener, through
 * which a queue looks again at what it can start. One mutex guards the dependencies, another the
 * observers, listener and completion block, and the state flags are atomic. Callbacks are copied
 * under a lock and called outside it, so they may call back into the operation.
 */
#include "platform/dispatch/Operation.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"

namespace platform {

Operation::~Operation() {
    // The observers capture only a weak reference; removing them keeps long-lived dependencies
    // from collecting dead entries.
    for (const auto& dependency : dependencies_) dependency.operation->removeStateObserver(dependency.observer);
}

void Operation::start() {
    if (isFinished() || isExecuting()) return;
    // A cancelled operation still finishes, without running main, so that dependents and a queue
    // waiting for it can go on. A cancel that comes later does not interrupt main, which has to
    // look at isCancelled itself.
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

void Operation::cancel() {
    // Only the first cancel announces a change. The announcement matters because a cancelled
    // operation counts as ready even with unfinished dependencies: its queue can then start it,
    // and start finishes it.
    if (!cancelled_.exchange(true)) readinessChanged();
}

bool Operation::isCancelled() const { return cancelled_.load(); }

bool Operation::isExecuting() const { return executing_.load(); }

bool Operation::isFinished() const { return finished_.load(); }

bool Operation::isAsynchronous() const { return false; }

bool Operation::isReady() const {
    if (isCancelled()) return true;
    std::lock_guard lock(dependenciesMutex_);
    // With no dependencies this is true, so such an operation is ready at once.
    return std::all_of(dependencies_.begin(), dependencies_.end(),
                       [](const Dependency& dependency) { return dependency.operation->isFinished(); });
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation) {
    if (!operation || operation.get() == this) fatal("Operation.addDependency: an operation cannot depend on itself");
    auto weak = weak_from_this();
    // A weak reference exists only once a shared_ptr owns the operation, so dependencies cannot be
    // added in a constructor.
    if (weak.expired()) fatal("Operation.addDependency: the operation is not held by a std::shared_ptr");
    {
        std::lock_guard lock(dependenciesMutex_);
        for (const auto& dependency : dependencies_) {
            // Adding the same dependency again changes nothing and registers no second observer.
            if (dependency.operation == operation) return;
        }
    }
    // The dependency keeps this observer while the dependent keeps the dependency, so a strong
    // capture here would form a cycle that frees neither.
    const auto observer = operation->addStateObserver(
        [weak = std::move(weak)](Operation& changed, std::string_view key, ChangePhase phase) {
            if (phase != ChangePhase::didChange || key != kIsFinished || !changed.isFinished()) return;
            if (auto dependent = weak.lock()) dependent->readinessChanged();
        });
    {
        std::lock_guard lock(dependenciesMutex_);
        dependencies_.push_back(Dependency{operation, observer});
    }
    // The dependency may have finished before the observer was in place, in which case no notice
    // will come; this call makes the queue look again.
    readinessChanged();
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation) {
    std::optional<Dependency> removed;
    {
        std::lock_guard lock(dependenciesMutex_);
        auto found = std::find_if(dependencies_.begin(), dependencies_.end(),
                                  [&](const Dependency& dependency) { return dependency.operation == operation; });
        if (found == dependencies_.end()) return;
        removed = std::move(*found);
        dependencies_.erase(found);
    }
    // Done after the unlock, as it takes the other operation's mutex. The removed dependency may
    // have been the last unfinished one, hence the readiness call.
    removed->operation->removeStateObserver(removed->observer);
    readinessChanged();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard lock(dependenciesMutex_);
    std::vector<std::shared_ptr<Operation>> result;
    for (const auto& dependency : dependencies_) result.push_back(dependency.operation);
    return result;
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::function<void()> replaced;
    {
        std::lock_guard lock(observersMutex_);
        // The old block is kept until the function returns, so what it captured is released
        // outside the lock.
        replaced = std::exchange(completionBlock_, std::move(block));
    }
    // A block set after the finish still runs.
    if (isFinished()) runCompletionBlock();
}

void Operation::readinessChanged() {
    std::function<void()> listener;
    {
        std::lock_guard lock(observersMutex_);
        listener = readinessListener_;
    }
    if (listener) listener();
}

void Operation::setReadinessListener(std::function<void()> listener) {
    std::lock_guard lock(observersMutex_);
    readinessListener_ = std::move(listener);
}

void Operation::runCompletionBlock() {
    std::function<void()> block;
    {
        std::lock_guard lock(observersMutex_);
        // Taking the block out makes it run once, even when a finish and a late setCompletionBlock
        // both get here.
        block = std::exchange(completionBlock_, nullptr);
    }
    if (block) DispatchQueue::global()->async(std::move(block));
}

Operation::ObserverId Operation::addStateObserver(StateObserver observer) {
    std::lock_guard lock(observersMutex_);
    const auto id = nextObserverId_++;
    // Shared, so that a notify already under way can still call an observer that is removed
    // meanwhile.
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
    // The completion block is queued after the observers have returned, so they have handled the
    // finish before it can run.
    if (phase == ChangePhase::didChange && key == kIsFinished && isFinished()) runCompletionBlock();
}

void Operation::setExecuting(bool executing) {
    willChangeValue(kIsExecuting);
    executing_.store(executing);
    didChangeValue(kIsExecuting);
}

void Operation::setFinished(bool finished) {
    // Observers called before the store read the old value, and those called after it the new one;
    // they rely on this order when they test isFinished.
    willChangeValue(kIsFinished);
    finished_.store(finished);
    didChangeValue(kIsFinished);
}

}  // namespace platform
