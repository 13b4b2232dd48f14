/*
 * Turns the user-interface controller's requests into calls on concrete windows, menus and panes,
 * and passes user events back to it. The status item and dock parts exist from construction; the
 * window comes with the first request that needs it or its root, and the panes with the signed-in
 * setup. The controller is set after creation and held weakly, so events that need it are dropped
 * while it is absent. Member order matters: objects that refer to others are declared after them
 * and so are destroyed first.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "facetta/ApplicationScreenViewController.h"
#include "facetta/StatusItemController.h"
#include "tavrin/InterfaceShell.h"
#include "tavrin/Updater.h"

class QObject;

namespace facetta {
class AccountDetailsViewController;
class AdvancedPreferencesViewController;
class DockTileManager;
class DockTileWindowIcon;
class GeneralPreferencesViewController;
class LocationsViewController;
class PopoverController;
class PrivacyPreferencesViewController;
class RootViewController;
class RootWindow;
class RootWindowController;
class StatusItemWidget;
class SupportViewsManager;
class UIAnalitycsManagement;
class UserInterfaceProvider;
class ViewModelProvider;
}  // namespace facetta

namespace tavrin {

class EngineContainer;
class StatusItemWLANAgreement;
class UserInterfaceController;

// The interface's screens behind the user-interface controller: the main window with its root
// (sign-in steps, loading page, main screen), the status icon and its menus, the window icon, the
// drawer's panes and the account popover. The window, its root and the panes are made on first
// use. The screens' events go back to the controller. Main thread only.
class FacettaInterfaceShell final : public InterfaceShell,
                                    public facetta::StatusItemControllerDelegate,
                                    public facetta::ApplicationScreenViewControllerDelegate,
                                    public UpdaterDelegate,
                                    public std::enable_shared_from_this<FacettaInterfaceShell> {
    // A pass key: std::make_shared needs a public constructor, and this private tag keeps code
    // outside the class from calling it. The explicit default constructor stops a bare {} from
    // standing in for the tag.
    struct Private {
        explicit Private() = default;
    };

public:
    // The log line written each time the window is brought up.
    static constexpr std::string_view kWindowShownLine = "[InterfaceShell]: Window shown";

    // The constructor reads the engine at once, so it must not be null. The updater may be null as
    // far as create is concerned, which then sets no delegate on it.
    struct Services {
        std::shared_ptr<EngineContainer> engine;
        std::shared_ptr<facetta::UIAnalitycsManagement> analytics;
        std::shared_ptr<Updater> updater;
        // The status menu's quit entries.
        std::function<void()> quit;
    };

    static std::shared_ptr<FacettaInterfaceShell> create(Services services);
    FacettaInterfaceShell(Private, Services services);
    ~FacettaInterfaceShell() override;

    // Where the screens' events go.
    void setController(std::weak_ptr<UserInterfaceController> controller) {
        controller_ = std::move(controller);
    }

    // Makes the window on the first call without showing it. The shell must already be owned by a
    // shared pointer, as the window's callbacks hold weak references to it.
    facetta::RootWindow& window();
    const std::shared_ptr<facetta::RootViewController>& rootViewController();
    const std::shared_ptr<facetta::StatusItemController>& statusItemController() const;

    // InterfaceShell
    bool isWindowVisible() const override;
    void activateAndShowWindow() override;
    // Does nothing while no window has been made; it doesn't make one just to close it.
    void closeWindow() override;
    void selectOnboardingStory() override;
    void selectAuthorizationStory() override;
    void selectApplicationStory() override;
    void selectLoadingScreen() override;
    void setApplicationActionTitle(const std::string& key) override;
    void selectStatusMenu(StatusMenu menu) override;
    void invalidateStatusItem() override;
    void showConnectionState(facetta::ScreenState state, bool processing) override;
    // May run again for a later sign-in: the panes are kept, while the view models and the account
    // name are set anew.
    void setupSignedIn() override;
    // `dismissed` may be empty. Otherwise it runs when the alert box is destroyed, or at once when
    // there is no box.
    void presentAlert(const ApplicationAlert& alert, std::function<void()> dismissed) override;
    void presentHelperSheet(std::function<void(bool agreed)> answer) override;
    std::weak_ptr<WLANAgreementService> wlanAgreementService() const override;
    void setupLocationButton(const LocationLabel& label) override;
    void setupQuality(std::shared_ptr<facetta::QualityRepresentable> quality, bool hide) override;
    void setupIP(const std::string& address) override;
    void setupKillSwitch(bool running) override;
    void setOnline(bool online) override;

    // The screens' events.
    void statusItemController(facetta::StatusItemController& controller, Item didSelect) override;
    void applicationScreenDidClick(facetta::ApplicationScreenViewController& screen,
                                   const facetta::ApplicationScreenButtonType& button) override;
    void applicationScreenDidAppear(facetta::ApplicationScreenViewController& screen) override;
    void updaterDidChangeUpdateAvailability(Updater& updater, bool available) override;

private:
    void makeWindow();
    facetta::ApplicationScreenViewController& mainScreen();
    void makePanes();
    void showAccountDetails(const facetta::ApplicationScreenButtonType& button);

    const Services services_;
    std::weak_ptr<UserInterfaceController> controller_;
    const std::shared_ptr<facetta::UserInterfaceProvider> provider_;
    const std::shared_ptr<facetta::ViewModelProvider> viewModels_;
    // Outlives dockManager_, which is built on this icon's view.
    std::unique_ptr<facetta::DockTileWindowIcon> dockIcon_;
    std::shared_ptr<facetta::DockTileManager> dockManager_;
    std::shared_ptr<facetta::SupportViewsManager> supportViewsManager_;
    std::unique_ptr<facetta::StatusItemWidget> statusItem_;
    // After the status item it asks at: it ends first.
    std::shared_ptr<StatusItemWLANAgreement> wlanAgreement_;
    std::shared_ptr<facetta::RootWindowController> rootWindowController_;
    std::unique_ptr<facetta::RootWindow> window_;
    std::unique_ptr<QObject> windowWatcher_;
    // Doubles as the mark that the panes are made: makePanes returns early once it is set, and
    // assigns the other panes along with it.
    std::shared_ptr<facetta::LocationsViewController> locationsViewController_;
    std::shared_ptr<facetta::GeneralPreferencesViewController> generalPreferencesViewController_;
    std::shared_ptr<facetta::PrivacyPreferencesViewController> privacyPreferencesViewController_;
    std::shared_ptr<facetta::AdvancedPreferencesViewController> advancedPreferencesViewController_;
    std::shared_ptr<facetta::AccountDetailsViewController> accountDetailsController_;
    // Null until the first signed-in setup; account clicks before that do nothing.
    std::shared_ptr<facetta::PopoverController> accountDetailsPopover_;
    std::shared_ptr<facetta::ApplicationScreenTouchBarControlling> touchBarController_;
};

}  // namespace tavrin
