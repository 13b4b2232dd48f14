#pragma once

#include <functional>
#include <memory>
#include <string>

#include "facetta/ScreenState.h"
#include "tavrin/ApplicationScreens.h"

namespace tavrin {

struct ApplicationAlert;
class WLANAgreementService;

// The status item's menus.
enum class StatusMenu { loading, unauthorized, main };

// What the user-interface controller needs of the shell's screens: the main window, the root
// view's stories, the status item, the main screen and the panes. Main thread only.
class InterfaceShell : public virtual MainScreenFields {
public:
    // Visible or minimised.
    virtual bool isWindowVisible() const = 0;
    // Brings the program forward and shows the main window.
    virtual void activateAndShowWindow() = 0;
    virtual void closeWindow() = 0;

    virtual void selectOnboardingStory() = 0;
    virtual void selectAuthorizationStory() = 0;
    virtual void selectApplicationStory() = 0;
    virtual void selectLoadingScreen() = 0;

    // The status item's entry that opens or hides the window, by its text's key.
    virtual void setApplicationActionTitle(const std::string& key) = 0;
    virtual void selectStatusMenu(StatusMenu menu) = 0;
    virtual void invalidateStatusItem() = 0;

    // The main screen, the status item and the window icon show the state; the locations and
    // the panes wait while it is processing.
    virtual void showConnectionState(facetta::ScreenState state, bool processing) = 0;
    // Wires the signed-in user's main screen, panes, status menus, account details and touch bar.
    virtual void setupSignedIn() = 0;

    virtual void presentAlert(const ApplicationAlert& alert, std::function<void()> dismissed) = 0;
    // The main screen's sheet asking to install the helper program, with agree and decline; the
    // answer runs once (decline, Esc and closing answer false).
    virtual void presentHelperSheet(std::function<void(bool agreed)> answer) = 0;
    // The status item's asking of a newly joined Wi-Fi network's rule; it lives as the shell does.
    virtual std::weak_ptr<WLANAgreementService> wlanAgreementService() const = 0;
};

}  // namespace tavrin
