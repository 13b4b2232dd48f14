#pragma once

#include <memory>

#include "tavrin/ApplicationScreens.h"

namespace facetta {
class ApplicationModeController;
class LauncherManager;
class UserNotificationsManager;
}  // namespace facetta

namespace tavrin {

// The desktop as the application controller sees it, over the interface's login item,
// notifications and web links. Main queue only.
class ShellApplicationDesktop : public ApplicationDesktop {
public:
    ShellApplicationDesktop(std::shared_ptr<facetta::LauncherManager> launcher,
                            std::shared_ptr<facetta::UserNotificationsManager> notifications,
                            std::shared_ptr<facetta::ApplicationModeController> modeController);

    bool launchedByAgent() const override;
    bool hasStatusIcon() const override;
    void addAgent() override;
    void removeAgent() override;
    void postConnectionNotification(bool connected, bool killSwitchOn) override;
    void postKillSwitchFailureNotification() override;
    // Skipped when the web site is not configured.
    void openThankYouPage() override;
    void makeAccessory() override;

private:
    const std::shared_ptr<facetta::LauncherManager> launcher_;
    const std::shared_ptr<facetta::UserNotificationsManager> notifications_;
    const std::shared_ptr<facetta::ApplicationModeController> modeController_;
};

}  // namespace tavrin
