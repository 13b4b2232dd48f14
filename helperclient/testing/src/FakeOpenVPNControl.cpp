/*
 * Records OpenVPN commands and lets the test play the helper's log and error reports. A start,
 * stop or refresh changes no status here; the test moves the status itself through the inherited
 * setVPNStatus(). Log observers are kept apart from the status observers of the base.
 */
#include "helper_testing/FakeOpenVPNControl.h"

namespace helper::testing {

void FakeOpenVPNControl::startOpenVPNTunnel(const std::string& username, const std::string& password,
                                            const std::string& config) {
    // Counting comes before recording, so a test that waits on starts finds startsSent() already
    // including this one.
    countStart();
    starts.record({username, password, config});
}

void FakeOpenVPNControl::stopOpenVPNTunnel() { stops.record(true); }

void FakeOpenVPNControl::refreshOpenVPNStatus() { ++refreshes; }

void FakeOpenVPNControl::addObserver(std::weak_ptr<HelperOpenVPNLogObserver> observer,
                                     std::shared_ptr<platform::DispatchQueue> queue) {
    logObservers_.addObserver(std::move(observer), std::move(queue));
}

void FakeOpenVPNControl::removeObserver(const HelperOpenVPNLogObserver* observer) {
    logObservers_.removeObserver(observer);
}

void FakeOpenVPNControl::reportEvent(const std::string& text) {
    logObservers_.notify([text](HelperOpenVPNLogObserver& observer) { observer.handleLog(text); });
}

void FakeOpenVPNControl::reportError(const std::string& error, const std::optional<std::string>& message,
                                     bool isFatal) {
    // The closure holds its own copies, so it does not depend on the caller's strings.
    logObservers_.notify([error, message, isFatal](HelperOpenVPNLogObserver& observer) {
        observer.handleVPNError(error, message, isFatal);
    });
}

}  // namespace helper::testing
