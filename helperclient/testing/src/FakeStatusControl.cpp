/*
 * Holds the tunnel status shared by the protocol fakes, together with the closures waiting for a
 * status and the status observers. Setting a status stores it and takes out its closures under the
 * lock, then notifies and runs them with the lock released, so a callback can read or set the
 * status again. The observer list is used outside this mutex.
 */
#include "helper_testing/FakeStatusControl.h"

namespace helper::testing {

tessary::VPNStatus FakeStatusControl::vpnStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void FakeStatusControl::setVPNStatus(tessary::VPNStatus status) {
    std::vector<std::function<void()>> closures;
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        // The swap makes closures one-shot: with one registered for connected, the first connected
        // runs it and a second finds none. A closure that registers itself again while running
        // waits for the next time the status is set.
        closures.swap(closures_[status]);
    }
    // Observers first, then the one-shot closures, as the helper client does.
    observers_.notify([status](tessary::VPNStatusObserver& observer) { observer.vpnStatusDidChange(status); });
    for (const auto& closure : closures) closure();
}

void FakeStatusControl::on(const tessary::VPNStatus& status, std::function<void()> closure) {
    std::lock_guard lock(mutex_);
    closures_[status].push_back(std::move(closure));
}

// Repeating the status is a full set, so closures waiting for the current status run too.
void FakeStatusControl::indicateStatus() { setVPNStatus(vpnStatus()); }

std::uint64_t FakeStatusControl::startsSent() const {
    std::lock_guard lock(mutex_);
    return startsSent_;
}

void FakeStatusControl::countStart() {
    std::lock_guard lock(mutex_);
    ++startsSent_;
}

void FakeStatusControl::addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                                    std::shared_ptr<platform::DispatchQueue> queue) {
    observers_.addObserver(std::move(observer), std::move(queue));
}

void FakeStatusControl::removeObserver(const tessary::VPNStatusObserver* observer) {
    observers_.removeObserver(observer);
}

void FakeStatusControl::removeAllObservers() {
    {
        std::lock_guard lock(mutex_);
        ++removeAllObserversCalls_;
    }
    // Only observers go; closures waiting for a status stay registered.
    observers_.removeAllObservers();
}

std::size_t FakeStatusControl::pendingClosures(tessary::VPNStatus status) const {
    std::lock_guard lock(mutex_);
    // Looking up with find() keeps this const and adds no entry for a status nobody waits for.
    const auto found = closures_.find(status);
    return found == closures_.end() ? 0 : found->second.size();
}

int FakeStatusControl::removeAllObserversCalls() const {
    std::lock_guard lock(mutex_);
    return removeAllObserversCalls_;
}

}  // namespace helper::testing
