/*
 * Funnels errors into one virtual record(), so an implementation supplies record() and addInfo()
 * while callers use the shorter handle() forms.
 */
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/error/Error.h"
#include "tessary/EventCategory.h"

namespace tessary {

// The crash-report side of the application: recorded errors and breadcrumbs.
class ErrorsTracking {
public:
    using Data = std::map<std::string, std::string>;

    virtual ~ErrorsTracking() = default;

    virtual void record(const platform::Error& error, const std::optional<Data>& data) = 0;
    virtual void addInfo(const std::string& text, EventCategory category,
                         const std::optional<Data>& data) = 0;

    // Passes nullopt, which an implementation can tell from the empty map that the other overload
    // may pass.
    void handle(const platform::Error& error) { record(error, std::nullopt); }
    void handle(const platform::Error& error, const Data& data) { record(error, data); }
};

}  // namespace tessary
