#pragma once

#include <functional>
#include <string>

#include "platform/update/Appcast.h"

namespace platform {

// What the user answers to an offered update.
enum class UpdateChoice { install, skipThisVersion, later };

// The user-visible side of a check: the offer, "up to date" and the error. Called on the main
// queue; a reply may come at any later time, on the main queue, once.
class UpdateUserDriver {
public:
    virtual ~UpdateUserDriver() = default;

    virtual void showUpdateFound(const AppcastItem& item, std::function<void(UpdateChoice)> reply) = 0;
    // Only for the check the user asked for.
    virtual void showUpToDate() = 0;
    virtual void showUpdateError(const std::string& description) = 0;
};

}  // namespace platform
