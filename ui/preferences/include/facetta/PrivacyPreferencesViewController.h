#pragma once

#include <memory>
#include <string_view>

#include "facetta/CoreEvent.h"
#include "facetta/PreferencesViewModelObservers.h"
#include "facetta/Processable.h"
#include "pantrel/Controller.h"

namespace facetta {

class PreferencesViewModel;
class PrivacyPreferencesView;
class UIAnalitycsManagement;

// The privacy pane of the drawer: ad, malicious-site and tracking blocking, the kill switch and,
// under it while it is on, letting local traffic pass. The build's features decide which of these
// it offers; all its switches are disabled while the proxy is the chosen protocol. Widget-free;
// main thread only.
//
// Without a view model its controls are disabled and it ignores actions and reloads.
class PrivacyPreferencesViewController
    : public pantrel::ViewController,
      public Processable,
      public PrivacyPreferencesObserver,
      public ProtocolPreferencesObserver,
      public std::enable_shared_from_this<PrivacyPreferencesViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "PrivacyPreferencesViewController";
    static constexpr std::string_view storyboardIdentifier = "privacyPreferences";

    static std::shared_ptr<PrivacyPreferencesViewController> create();
    explicit PrivacyPreferencesViewController(Private) {}

    std::string_view typeName() const override { return kTypeName; }
    void setView(std::weak_ptr<PrivacyPreferencesView> view) { view_ = std::move(view); }

    const std::shared_ptr<PreferencesViewModel>& viewModel() const { return viewModel_; }
    // Moves the observation to the new view model (main queue); does not reload.
    void setViewModel(std::shared_ptr<PreferencesViewModel> viewModel);
    std::weak_ptr<UIAnalitycsManagement> analitycsManager() const { return analitycsManager_; }
    void setAnalitycsManager(std::weak_ptr<UIAnalitycsManagement> manager) {
        analitycsManager_ = std::move(manager);
    }

    bool processing() const override { return processing_; }
    // The three blocking boxes are enabled exactly while neither busy nor on the proxy.
    void setProcessing(bool processing) override;
    bool isProxySelected() const { return isProxySelected_; }
    // Every switch is enabled exactly while the proxy is not chosen.
    void setIsProxySelected(bool isProxySelected);

    void viewDidLoad() override;
    void reload();

    void adBlockStatusAction();
    void killSwitchStatusAction(CoreEvent::Source source = CoreEvent::Source::window);

    void preferencesViewModelKillSwitchValueDidChange(PreferencesViewModel& viewModel) override;
    void preferencesViewModelAdblockStatusDidChange(PreferencesViewModel& viewModel) override;
    void preferencesViewModel(PreferencesViewModel& viewModel,
                              tessary::ConnectionProtocol connectionProtocolDidChange) override;

private:
    std::shared_ptr<PrivacyPreferencesView> loadedView() const;
    // Shows the switch's state and moves the LAN row to match; the switch stays disabled until
    // the row rests, and is then enabled only while the proxy is not chosen.
    void updateKillSwitch(PrivacyPreferencesView& view, bool isEnabled);
    void disableAll(PrivacyPreferencesView& view);

    bool processing_ = false;
    bool isProxySelected_ = false;
    std::shared_ptr<PreferencesViewModel> viewModel_;
    std::weak_ptr<UIAnalitycsManagement> analitycsManager_;
    std::weak_ptr<PrivacyPreferencesView> view_;
};

}  // namespace facetta
