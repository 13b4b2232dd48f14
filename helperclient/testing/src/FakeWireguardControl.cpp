/*
 * Records WireGuard commands and lets the test play the helper's state numbers and errors.
 * Commands leave the status alone; a reported number goes through the base's setVPNStatus() and so
 * reaches status observers and waiting closures. Errors go to a separate list of log observers.
 */
#include "helper_testing/FakeWireguardControl.h"

namespace helper::testing {

void FakeWireguardControl::startWireguardTunnel(const MLWireguardConfiguration& configuration,
                                                const std::string& toolPath) {
    countStart();
    starts.record({configuration, toolPath});
}

void FakeWireguardControl::stopWireguardTunnel() { stops.record(true); }

void FakeWireguardControl::refreshWireguardStatus() { ++refreshes; }

void FakeWireguardControl::addObserver(std::weak_ptr<HelperWireguardLogObserver> observer,
                                       std::shared_ptr<platform::DispatchQueue> queue) {
    logObservers_.addObserver(std::move(observer), std::move(queue));
}

void FakeWireguardControl::removeObserver(const HelperWireguardLogObserver* observer) {
    logObservers_.removeObserver(observer);
}

void FakeWireguardControl::reportState(int number) {
    // The position in the table is the helper's number, so the order must stay: 1 gives connected
    // and 3 gives reasserting.
    static constexpr tessary::VPNStatus kStates[] = {
        tessary::VPNStatus::disconnected, tessary::VPNStatus::connected, tessary::VPNStatus::connecting,
        tessary::VPNStatus::reasserting, tessary::VPNStatus::disconnecting};
    // This check also keeps the index inside the five entries, so it has to change together with
    // the table.
    if (number < 0 || number > 4) return;
    setVPNStatus(kStates[number]);
}

void FakeWireguardControl::reportError(const std::string& error, bool isFatal) {
    // Both calls sit in one closure, so an observer gets the error and then its banner with no
    // other report between them.
    logObservers_.notify([error, isFatal](HelperWireguardLogObserver& observer) {
        observer.handleVPNError(error, isFatal);
        observer.handleMessage("\n---------- WIREGUARD EVENT: ----------\n\n" + error + "\n");
    });
}

}  // namespace helper::testing
