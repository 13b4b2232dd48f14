#pragma once

#include "tessary/NetworkInterface.h"
#include "tessary/Observer.h"

namespace tessary {

// Told when the primary network interface changes. An adopter overrides the form it needs:
// with the previous and the current interface, or without them (the default of the first
// calls the second). An adopter that overrides one form also says
// `using InterfaceChangeObserver::interfaceDidChange;`, so that the other stays visible.
class InterfaceChangeObserver : public virtual Observer {
public:
    virtual void interfaceDidChange(const NetworkInterface& from, const NetworkInterface& to) {
        static_cast<void>(from);
        static_cast<void>(to);
        interfaceDidChange();
    }
    virtual void interfaceDidChange() {}
};

}  // namespace tessary
