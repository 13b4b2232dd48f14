#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tessary/ErrorsTracking.h"
#include "tessary/EventCategory.h"

namespace tessary {

// The process's error tracker, set once by the application; modules leave breadcrumbs through
// it without knowing the tracker. Until one is set, breadcrumbs go nowhere.
class ExceptionTrackingContainer {
public:
    static std::shared_ptr<ErrorsTracking> saved();
    static void setSaved(std::shared_ptr<ErrorsTracking> tracker);

    // Called on the caller's thread, outside every lock.
    static void addInfo(const std::string& text, EventCategory category,
                        const std::optional<ErrorsTracking::Data>& data = std::nullopt);
};

}  // namespace tessary
