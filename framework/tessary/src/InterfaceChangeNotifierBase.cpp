/*
 * Keeps a list of weakly held observers and tells them when the network interface changes.
 */
#include "tessary/InterfaceChangeNotifierBase.h"

#include <utility>

namespace tessary {

void InterfaceChangeNotifierBase::add(std::weak_ptr<InterfaceChangeObserver> observer) {
    observers_.addObserver(std::move(observer));
}

void InterfaceChangeNotifierBase::remove(const InterfaceChangeObserver* observer) {
    observers_.removeObserver(observer);
}

void InterfaceChangeNotifierBase::notifyChange(const NetworkInterface& from, const NetworkInterface& to) {
    // Both interfaces are captured by value, so the callback does not depend on the caller's
    // references.
    observers_.notify(
        [from, to](InterfaceChangeObserver& observer) { observer.interfaceDidChange(from, to); });
}

}  // namespace tessary
