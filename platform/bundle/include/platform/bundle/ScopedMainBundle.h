#pragma once

#include <memory>

#include "platform/bundle/Bundle.h"

namespace platform {

// Makes another bundle the main bundle until the end of a scope (a test's), then puts back
// the one it replaced. Scopes nest; they end in reverse order.
class ScopedMainBundle {
public:
    explicit ScopedMainBundle(std::shared_ptr<const Bundle> replacement);
    ~ScopedMainBundle();

    ScopedMainBundle(const ScopedMainBundle&) = delete;
    ScopedMainBundle& operator=(const ScopedMainBundle&) = delete;

private:
    std::shared_ptr<const Bundle> replaced_;
};

}  // namespace platform
