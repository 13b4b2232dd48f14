#pragma once

#include <memory>
#include <string_view>

#include "facetta/PreferencesViewModelObservers.h"
#include "facetta/Processable.h"
#include "pantrel/Controller.h"

namespace facetta {

class CoreEvent;
class GeneralPreferencesView;
class PreferencesViewModel;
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
      public std::enable_shared_from_this<GeneralPreferencesViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "GeneralPreferencesViewController";
    static constexpr std::string_view storyboardIdentifier = "generalPreferences";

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
    // The protocol pop-up is enabled exactly while not processing.
    void setProcessing(bool processing) override;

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

    bool processing_ = false;
    std::shared_ptr<PreferencesViewModel> viewModel_;
    std::weak_ptr<UIAnalitycsManagement> analitycsManager_;
    std::weak_ptr<GeneralPreferencesView> view_;
};

}  // namespace facetta
