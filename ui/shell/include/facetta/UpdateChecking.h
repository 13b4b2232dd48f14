#pragma once

namespace facetta {

// The program's updater as the interface sees it.
class UpdateChecking {
public:
    virtual ~UpdateChecking() = default;

    // A newer version was found.
    virtual bool isUpdateAvailable() const = 0;
    // Checks and installs, as the application menu's item does.
    virtual void checkForUpdates() = 0;
};

}  // namespace facetta
