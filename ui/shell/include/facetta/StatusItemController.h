#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "bedrune/Loggable.h"
#include "facetta/Configuration.h"
#include "facetta/LocationsViewModelObservers.h"
#include "facetta/MenuEntry.h"
#include "facetta/PreferencesViewModelObservers.h"
#include "facetta/ScreenState.h"
#include "platform/base/RawValueEnumeration.h"
#include "tessary/ConnectionProtocol.h"

namespace acctora {
class DeviceInformationService;
}
namespace settora {
class Settora;
}

namespace facetta {

class LocationsMenuManager;
class LocationsViewModel;
class PreferencesViewModel;
class RegionRowItem;
class StatusItemController;
class UIAnalitycsManagement;

// What a status menu entry does when chosen (its payload). Location entries carry the locations
// menu's own payload instead.
namespace status_item_action {
struct OpenApplication {};
struct LogIn {};
struct ToggleVPN {};
struct Quit {};
struct CheckForUpdates {};
struct ToggleKillSwitch {};
struct SelectProtocol {
    tessary::ConnectionProtocol protocol;
};
}  // namespace status_item_action
using StatusItemAction =
    std::variant<status_item_action::OpenApplication, status_item_action::LogIn,
                 status_item_action::ToggleVPN, status_item_action::Quit, status_item_action::CheckForUpdates,
                 status_item_action::ToggleKillSwitch, status_item_action::SelectProtocol>;

enum class StatusItemMenu { unauthorized, loading, main };
std::string_view rawValue(StatusItemMenu menu);

// The tray icon and its menus as the controller drives them.
class StatusItemView {
public:
    virtual ~StatusItemView() = default;
    // The entries of one menu, shown or not; an open menu stays open.
    virtual void setEntries(StatusItemMenu menu, const std::vector<MenuEntry>& entries) = 0;
    // The menu the icon opens from now on.
    virtual void showMenu(StatusItemMenu menu) = 0;
    // Closes whichever menu is open.
    virtual void closeMenu() = 0;
    virtual void setImage(const QImage& image) = 0;
};

class StatusItemControllerDelegate {
public:
    enum class Item { openApplication, logIn, toggleVPN };
    virtual ~StatusItemControllerDelegate() = default;
    virtual void statusItemController(StatusItemController& controller, Item didSelect) = 0;
};

// The tray icon's three menus, one shown at a time: the connection state, connect and disconnect,
// the location and protocol, the kill switch, the window, signing in and quitting. Settings are
// read and written through the preferences view model and its module; the locations submenu
// comes from the locations menu manager. Main thread only.
class StatusItemController : public ProtocolPreferencesObserver,
                             public PrivacyPreferencesObserver,
                             public OptimalLocationPreferencesObserver,
                             public SelectedLocationPreferencesObserver,
                             public LocationsViewModelReloadDataObserver,
                             public ConfigurationObserver,
                             public bedrune::Loggable<StatusItemController>,
                             public std::enable_shared_from_this<StatusItemController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "StatusItemController";
    using Item = StatusItemControllerDelegate::Item;
    using Menu = StatusItemMenu;

    // Shows the loading menu and the disconnected state's icon.
    static std::shared_ptr<StatusItemController> create(std::weak_ptr<StatusItemView> view);
    StatusItemController(Private, std::weak_ptr<StatusItemView> view);
    ~StatusItemController() override;

    void setDelegate(std::weak_ptr<StatusItemControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // What the quit entries call.
    void setQuitAction(std::function<void()> quit) { quitAction_ = std::move(quit); }
    // The user-visible update check: with one, every menu offers it above its quit entry.
    void setCheckForUpdatesAction(std::function<void()> check);
    void setDeviceInformationService(std::shared_ptr<acctora::DeviceInformationService> service);

    // Once the user's modules are loaded. Stops after the protocol submenu when the preferences
    // module is already gone.
    void configure(std::shared_ptr<LocationsViewModel> locationsViewModel,
                   std::shared_ptr<PreferencesViewModel> preferencesViewModel,
                   std::weak_ptr<settora::Settora> settora,
                   std::weak_ptr<UIAnalitycsManagement> analyticsManager);
    void selectMenu(Menu menu);
    // Lets go of the view models; menus and registrations stay.
    void invalidate();

    ScreenState currentState() const { return currentState_; }
    void setCurrentState(ScreenState state);
    bool isSheetPresented() const { return isSheetPresented_; }
    void setIsSheetPresented(bool presented);
    bool isProxySelected() const { return isProxySelected_; }
    void setIsProxySelected(bool selected);
    void setupApplicationActionTitle(const QString& title);

    // The entries of a menu as they stand.
    std::vector<MenuEntry> entries(Menu menu) const;

    // --- the user
    void didChoose(const MenuEntry& entry);
    void menuWillOpen(Menu menu);

    // --- notices
    void preferencesViewModel(PreferencesViewModel& viewModel,
                              tessary::ConnectionProtocol connectionProtocolDidChange) override;
    void preferencesViewModelKillSwitchValueDidChange(PreferencesViewModel& viewModel) override;
    void preferencesViewModelAdblockStatusDidChange(PreferencesViewModel&) override {}
    void preferencesViewModelShouldUseOptimalLocationDidChange(PreferencesViewModel& viewModel) override;
    void preferencesViewModelSelectedLocationDidChange(PreferencesViewModel& viewModel) override;
    void locationsViewModelDidReloadData(LocationsViewModel& viewModel) override;
    void locationsViewModel(LocationsViewModel& viewModel, std::size_t didReloadItemAt,
                            const std::shared_ptr<LocationRowItem>& inParent) override;
    // The kill-switch entry comes and goes with its feature.
    void configurationDidChange() override;

private:
    // A menu item as the main menu shows it.
    struct Line {
        QString title;
        bool enabled = true;
        std::optional<QImage> icon;
    };

    void applyState();
    void makeVPNItemsEnabledIfNeeded();
    void buildProtocolMenu();
    void checkProtocolItem(std::size_t index);
    std::optional<std::size_t> protocolItem(tessary::ConnectionProtocol protocol) const;
    void selectProtocol(tessary::ConnectionProtocol protocol);
    void toggleKillSwitch();
    void setupKillSwitchTitle();
    void setupLocation();
    LocationsMenuManager& locationsMenuManager();
    void chooseLocation(const std::shared_ptr<RegionRowItem>& region);
    void chooseOptimalLocation();
    void tell(Item item);
    void publish(Menu menu) const;
    std::vector<MenuEntry> mainEntries() const;
    // The update check's entry, when there is a check, and the quit entry.
    void appendClosingEntries(std::vector<MenuEntry>& entries, bool quitEnabled) const;

    const std::weak_ptr<StatusItemView> view_;
    std::weak_ptr<StatusItemControllerDelegate> delegate_;
    std::function<void()> quitAction_;
    std::function<void()> checkForUpdatesAction_;
    std::shared_ptr<acctora::DeviceInformationService> deviceInformationService_;
    std::weak_ptr<UIAnalitycsManagement> analyticsManager_;
    std::shared_ptr<PreferencesViewModel> preferencesViewModel_;
    std::shared_ptr<LocationsViewModel> locationsViewModel_;
    std::weak_ptr<settora::Settora> settora_;
    std::shared_ptr<LocationsMenuManager> locationsMenuManager_;

    ScreenState currentState_ = ScreenState::off;
    bool isProxySelected_ = false;
    bool isSheetPresented_ = false;
    std::optional<Menu> shownMenu_;

    Line vpnStatusItem_;
    Line vpnActionItem_;
    Line openCloseApplication_;
    Line mainQuitItem_;
    bool protocolAndLocationEnabled_ = true;
    std::vector<MenuEntry> protocolMenu_;
    std::optional<std::size_t> lastProtocolItem_;
    std::optional<Line> killSwitchStatusItem_;
};

}  // namespace facetta

template <>
struct platform::RawValues<facetta::StatusItemMenu> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "StatusItemController.Menu";
    static constexpr std::array allCases{facetta::StatusItemMenu::unauthorized,
                                         facetta::StatusItemMenu::loading, facetta::StatusItemMenu::main};
};
