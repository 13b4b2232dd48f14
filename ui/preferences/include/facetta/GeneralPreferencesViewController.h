#pragma once

#include <memory>
#include <string_view>

#include "facetta/GeneralPreferencesView.h"
#include "facetta/PreferencesViewModelObservers.h"
#include "facetta/Processable.h"
#include "facetta/touchbar/TouchBar.h"
#include "pantrel/Controller.h"

namespace facetta {

class CheckboxTouchBarItem;
class CoreEvent;
class PreferencesViewModel;
class ProtocolPopoverItem;
class UIAnalitycsManagement;
struct MenuEntry;

// The general pane of the drawer: launch at start-up, notifications, the connection protocol and
// autoconnect with its location and protocol. Reads and writes only through its view model and
// sends each control's event before the write. Widget-free; main thread only.
//
// Without a view model its controls are disabled and it ignores actions and reloads.
class GeneralPreferencesViewController
    : public pantrel::ViewController,
      public Processable,
      public LocationsListObserver,
      public ProtocolPreferencesObserver,
      public touchbar::TouchBarDelegate,
      public std::enable_shared_from_this<GeneralPreferencesViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "GeneralPreferencesViewController";
    static constexpr std::string_view storyboardIdentifier = "generalPreferences";
    static constexpr std::string_view kStartupCheckItem = "startupCheckItem";
    static constexpr std::string_view kNotificationsCheckItem = "notificationsCheckItem";
    static constexpr std::string_view kAutoconnectCheckItem = "autoconnectCheckItem";
    static constexpr std::string_view kConnectionProtocolItem = "connectionProtocolItemIdentifier";

    static std::shared_ptr<GeneralPreferencesViewController> create();
    explicit GeneralPreferencesViewController(Private) {}

    std::string_view typeName() const override { return kTypeName; }
    void setView(std::weak_ptr<GeneralPreferencesView> view) { view_ = std::move(view); }

    const std::shared_ptr<PreferencesViewModel>& viewModel() const { return viewModel_; }
    // Moves the observation to the new view model (main queue); does not reload.
    void setViewModel(std::shared_ptr<PreferencesViewModel> viewModel);
    std::weak_ptr<UIAnalitycsManagement> analitycsManager() const { return analitycsManager_; }
    void setAnalitycsManager(std::weak_ptr<UIAnalitycsManagement> manager) {
        analitycsManager_ = std::move(manager);
    }

    bool processing() const override { return processing_; }
    // The protocol pop-up is enabled exactly while not processing; the touch bar is made again.
    void setProcessing(bool processing) override;

    // The three check boxes and the protocol picker, which is left out while processing. Made
    // when first asked for after a change that drops it.
    std::shared_ptr<touchbar::TouchBar> touchBar();
    std::shared_ptr<touchbar::TouchBarItem> makeItem(touchbar::TouchBar& bar,
                                                     const std::string& identifier) override;

    void viewDidLoad() override;
    void reload();

    void startupAction();
    void notificationAction();
    // The chosen item of the protocol pop-up.
    void protocolAction();
    // The check box or an item of either autoconnect pop-up.
    void autoconnectAction();

    void preferencesViewModelLocationsListChanged(PreferencesViewModel& viewModel) override;
    void preferencesViewModel(PreferencesViewModel& viewModel,
                              tessary::ConnectionProtocol connectionProtocolDidChange) override;

private:
    std::shared_ptr<GeneralPreferencesView> loadedView() const;
    void rebuildLocations(GeneralPreferencesView& view);
    void send(const CoreEvent& event) const;
    // Made on first use, kept for the pane's life.
    const std::shared_ptr<CheckboxTouchBarItem>& checkItem(GeneralPreferencesView::Check check);
    const std::shared_ptr<ProtocolPopoverItem>& protocolItem();
    void touchBarDidChooseProtocol(tessary::ConnectionProtocol protocol);

    bool processing_ = false;
    std::shared_ptr<PreferencesViewModel> viewModel_;
    std::weak_ptr<UIAnalitycsManagement> analitycsManager_;
    std::weak_ptr<GeneralPreferencesView> view_;
    std::shared_ptr<touchbar::TouchBar> touchBar_;
    // By GeneralPreferencesView::Check.
    std::shared_ptr<CheckboxTouchBarItem> checkItems_[3];
    std::shared_ptr<ProtocolPopoverItem> protocolItem_;
};

}  // namespace facetta
