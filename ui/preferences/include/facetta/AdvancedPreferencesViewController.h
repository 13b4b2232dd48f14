#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string_view>

#include "pantrel/Controller.h"
#include "skyvet/WLANStorageObserver.h"

namespace skyvet {
class WiFiRecord;
class WLANStorage;
}  // namespace skyvet

namespace facetta {

class AdvancedPreferencesView;
class PreferencesViewModel;

// The advanced pane of the drawer: Wi-Fi protection, the default rules for new secured and open
// networks, and the known networks with their rules. The settings go through the view model, the
// networks through the view model's store, whose changes the pane follows. Widget-free; main
// thread only, except the store's notices, which arrive on the thread of the change and move to
// the main queue.
//
// Without a view model its controls are disabled and it ignores actions and reloads.
class AdvancedPreferencesViewController
    : public pantrel::ViewController,
      public skyvet::WLANStorageObserver,
      public std::enable_shared_from_this<AdvancedPreferencesViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "AdvancedPreferencesViewController";
    static constexpr std::string_view storyboardIdentifier = "advancedPreferences";
    static constexpr double kRowHeight = 26;

    static std::shared_ptr<AdvancedPreferencesViewController> create();
    explicit AdvancedPreferencesViewController(Private) {}

    std::string_view typeName() const override { return kTypeName; }
    void setView(std::weak_ptr<AdvancedPreferencesView> view) { view_ = std::move(view); }

    const std::shared_ptr<PreferencesViewModel>& viewModel() const { return viewModel_; }
    // Moves the pane's registration to the new view model's store; does not reload.
    void setViewModel(std::shared_ptr<PreferencesViewModel> viewModel);

    // Stored only: nothing here depends on them.
    bool processing() const { return processing_; }
    void setProcessing(bool processing) { processing_ = processing; }
    bool isProxySelected() const { return isProxySelected_; }
    void setIsProxySelected(bool isProxySelected) { isProxySelected_ = isProxySelected; }

    void viewDidLoad() override;
    void reload();

    void toggleEnabled();
    void securedAction();
    void unsecuredAction();
    // Forgets the networks of the selected rows, in one change of the store.
    void removeSelected();
    // A row's pop-up chose this title (none: nothing chosen).
    void changeRule(const std::shared_ptr<skyvet::WiFiRecord>& record, const std::optional<QString>& title);

    void wlanStorage(skyvet::WLANStorage& storage, const std::vector<int>& updates,
                     const std::vector<int>& insertions, const std::vector<int>& removals) override;

private:
    std::shared_ptr<AdvancedPreferencesView> loadedView() const;
    std::shared_ptr<skyvet::WLANStorage> storage() const;
    void updateProtectionState(AdvancedPreferencesView& view);
    void disableAll(AdvancedPreferencesView& view);

    bool processing_ = false;
    bool isProxySelected_ = false;
    std::shared_ptr<PreferencesViewModel> viewModel_;
    std::weak_ptr<AdvancedPreferencesView> view_;
};

}  // namespace facetta
