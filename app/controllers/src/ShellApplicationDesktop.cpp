/*
 * Passes the application controller's desktop calls on to the launcher, the notifications manager
 * and the mode controller it shares ownership of, and keeps no state of its own. The status icon
 * check goes to Qt, and the thank-you page to the link table.
 */
#include "tavrin/ShellApplicationDesktop.h"

#include <QSystemTrayIcon>
#include <utility>

#include "facetta/ApplicationModeController.h"
#include "facetta/LauncherManager.h"
#include "facetta/Links.h"
#include "facetta/Open.h"
#include "facetta/UserNotificationsManager.h"

namespace tavrin {

// All three pointers are dereferenced without a check, so each must be non-null.
ShellApplicationDesktop::ShellApplicationDesktop(
    std::shared_ptr<facetta::LauncherManager> launcher,
    std::shared_ptr<facetta::UserNotificationsManager> notifications,
    std::shared_ptr<facetta::ApplicationModeController> modeController)
    : launcher_(std::move(launcher)),
      notifications_(std::move(notifications)),
      modeController_(std::move(modeController)) {}

bool ShellApplicationDesktop::launchedByAgent() const { return launcher_->launchedByAgent(); }

// Qt is asked at each call, because a system tray can appear or vanish while the program runs.
bool ShellApplicationDesktop::hasStatusIcon() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void ShellApplicationDesktop::addAgent() { launcher_->addAgent(); }

void ShellApplicationDesktop::removeAgent() { launcher_->removeAgent(); }

void ShellApplicationDesktop::postConnectionNotification(bool connected, bool killSwitchOn) {
    notifications_->post(facetta::UserNotificationsManager::Notification::vpn(connected, killSwitchOn));
}

void ShellApplicationDesktop::postKillSwitchFailureNotification() { notifications_->postKillSwitchFailure(); }

void ShellApplicationDesktop::openThankYouPage() {
    // Without a link the call quietly does nothing.
    if (const auto link = facetta::Links::thankYou()) facetta::openWithoutActivation(link->absoluteString());
}

void ShellApplicationDesktop::makeAccessory() { modeController_->makeAccessory(); }

}  // namespace tavrin
