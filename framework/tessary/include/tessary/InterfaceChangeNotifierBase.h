#pragma once

#include <memory>

#include "tessary/InterfaceChangeNotifier.h"
#include "tessary/NetworkInterface.h"
#include "tessary/ObserviationHandler.h"

namespace tessary {

// The observer list of a notifier: observers are called on the notifying thread, in the order
// they were added.
class InterfaceChangeNotifierBase : public InterfaceChangeNotifier {
public:
    void add(std::weak_ptr<InterfaceChangeObserver> observer) override;
    void remove(const InterfaceChangeObserver* observer) override;

protected:
    void notifyChange(const NetworkInterface& from, const NetworkInterface& to);

private:
    ObserviationHandler<InterfaceChangeObserver> observers_;
};

}  // namespace tessary
