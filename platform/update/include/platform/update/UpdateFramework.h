#pragma once

#include <optional>
#include <string>

#include "platform/error/Error.h"

namespace platform {

// What the update framework reports, on the main queue.
class UpdateFrameworkDelegate {
public:
    virtual ~UpdateFrameworkDelegate() = default;

    virtual void updaterWillInstallUpdate() = 0;
    virtual void updaterDidNotFindUpdate() = 0;
    virtual void updaterDidFindValidUpdate() = 0;
    virtual void updaterDidAbort(const Error& error) = 0;
    // An update session ended; the user may have skipped the offered version.
    virtual void updateDriverDidFinish() = 0;
};

// The update framework as the program drives it, from the main queue: a feed address and three
// kinds of check.
class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;

    // None: no feed, and checks end with an error.
    virtual void setFeedURL(std::optional<std::string> feedURL) = 0;
    // Silent: only reports whether an update exists.
    virtual void checkForUpdateInformation() = 0;
    // The scheduled check: offers an update it finds.
    virtual void checkForUpdatesInBackground() = 0;
    // The check the user asked for, with its own dialog.
    virtual void checkForUpdates() = 0;
};

}  // namespace platform
