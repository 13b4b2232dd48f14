#pragma once

#include <memory>

#include "tessary/InterfaceChangeObserver.h"

namespace tessary {

// Something that tells its observers (held weakly) when the primary interface changes.
class InterfaceChangeNotifier {
public:
    virtual ~InterfaceChangeNotifier() = default;

    virtual void add(std::weak_ptr<InterfaceChangeObserver> observer) = 0;
    virtual void remove(const InterfaceChangeObserver* observer) = 0;
};

}  // namespace tessary
