#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string_view>

#include "facetta/AdvancedPreferencesView.h"
#include "facetta/touchbar/TouchBar.h"
#include "pantrel/Controller.h"
#include "skyvet/WLANStorageObserver.h"
#include "skyvet/WiFiRule.h"

namespace skyvet {
class WiFiRecord;
class WLANStorage;
}  // namespace skyvet

namespace facetta {

class CheckboxTouchBarItem;
class PreferencesViewModel;
class WiFiRulePopoverItem;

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
      public touchbar::TouchBarDelegate,
      public std::enable_shared_from_this<AdvancedPreferencesViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "AdvancedPreferencesViewController";
    static constexpr std::string_view storyboardIdentifier = "advancedPreferences";
    static constexpr double kRowHeight = 26;
    static constexpr std::string_view kAutoprotectionItem = "autoprotectionItem";
    // The general pane's identifiers, naming this pane's rule pickers for open and secured networks.
    static constexpr std::string_view kUnsecuredWiFiRuleItem = "autoconnectCheckItem";
    static constexpr std::string_view kSecuredWiFiRuleItem = "notificationsCheckItem";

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

    // The protection switch and, while protection is on, the two default-rule pickers; made again
    // after every change of the protection state.
    std::shared_ptr<touchbar::TouchBar> touchBar();
    std::shared_ptr<touchbar::TouchBarItem> makeItem(touchbar::TouchBar& bar,
                                                     const std::string& identifier) override;

    void wlanStorage(skyvet::WLANStorage& storage, const std::vector<int>& updates,
                     const std::vector<int>& insertions, const std::vector<int>& removals) override;

private:
    std::shared_ptr<AdvancedPreferencesView> loadedView() const;
    std::shared_ptr<skyvet::WLANStorage> storage() const;
    void updateProtectionState(AdvancedPreferencesView& view);
    void disableAll(AdvancedPreferencesView& view);
    // Made on first use, kept for the pane's life.
    const std::shared_ptr<CheckboxTouchBarItem>& autoprotectionItem();
    const std::shared_ptr<WiFiRulePopoverItem>& ruleItem(AdvancedPreferencesView::RulePopUp popUp);
    void touchBarDidChooseRule(AdvancedPreferencesView::RulePopUp popUp, skyvet::WiFiRule rule);

    bool processing_ = false;
    bool isProxySelected_ = false;
    std::shared_ptr<PreferencesViewModel> viewModel_;
    std::weak_ptr<AdvancedPreferencesView> view_;
    std::shared_ptr<touchbar::TouchBar> touchBar_;
    std::shared_ptr<CheckboxTouchBarItem> autoprotectionItem_;
    std::shared_ptr<WiFiRulePopoverItem> securedWiFiRuleItem_;
    std::shared_ptr<WiFiRulePopoverItem> unsecuredWiFiRuleItem_;
};

}  // namespace facetta
