/*
 * Drives the advanced pane: carries the Wi-Fi protection switch, the two default rules and the
 * known networks between the view, the view model and the network store, and mirrors the switch
 * and the rules in the touch bar. reload() fills the pane from the view model; window actions
 * write to the view model and then bring the matching touch bar item in step, while touch bar
 * picks write to the view model and then update the window. Store changes come in through
 * wlanStorage() and are applied on the main queue. The view is reached through loadedView(), whose
 * null result means there is nothing to do.
 */
#include "facetta/AdvancedPreferencesViewController.h"

#include "facetta/AdvancedPreferencesView.h"
#include "facetta/CheckboxTouchBarItem.h"
#include "facetta/Localized.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/WiFiRuleTitles.h"
#include "facetta/WiFiRuleTouchBarItems.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "skyvet/WLANStorage.h"

namespace facetta {

namespace {

using RulePopUp = AdvancedPreferencesView::RulePopUp;

}  // namespace

// Has to be a shared_ptr: the callbacks and the store registration rely on weak_from_this() and
// shared_from_this().
std::shared_ptr<AdvancedPreferencesViewController> AdvancedPreferencesViewController::create() {
    return std::make_shared<AdvancedPreferencesViewController>(Private{});
}

// Null before the view is loaded and again once it is gone, since view_ is a weak reference.
std::shared_ptr<AdvancedPreferencesView> AdvancedPreferencesViewController::loadedView() const {
    platform::requireMainThread("AdvancedPreferencesViewController");
    if (!isViewLoaded()) return nullptr;
    return view_.lock();
}

// Locked afresh on each call, so the result may be null even with a view model set. Callers keep
// the returned pointer for as long as they use the store.
std::shared_ptr<skyvet::WLANStorage> AdvancedPreferencesViewController::storage() const {
    return viewModel_ ? viewModel_->storage().lock() : nullptr;
}

// storage() looks through viewModel_, so the old store must be left before the swap and the new
// one joined after it; in any other order the observer would be removed from the wrong store. The
// view is not refreshed here, that is reload()'s work.
void AdvancedPreferencesViewController::setViewModel(std::shared_ptr<PreferencesViewModel> viewModel) {
    platform::requireMainThread("AdvancedPreferencesViewController.viewModel");
    if (const auto previous = storage()) previous->removeObserver(shared_from_this());
    viewModel_ = std::move(viewModel);
    if (const auto next = storage()) next->addObserver(shared_from_this());
}

void AdvancedPreferencesViewController::disableAll(AdvancedPreferencesView& view) {
    view.setProtectionSwitchEnabled(false);
    view.setProtectedControlsEnabled(false);
    view.clearSelection();
}

void AdvancedPreferencesViewController::viewDidLoad() { reload(); }

void AdvancedPreferencesViewController::reload() {
    const auto view = loadedView();
    if (!view) return;
    // Without a view model there is nothing to show or write to, so the switch itself is disabled
    // along with the controls it governs.
    if (!viewModel_) {
        disableAll(*view);
        return;
    }
    view->setProtectionSwitchEnabled(true);
    const auto titles = wifiRuleTitles();
    view->fillRules(RulePopUp::secured, titles, title(viewModel_->securedWiFiRule()));
    view->fillRules(RulePopUp::unsecured, titles, title(viewModel_->unsecuredWiFiRule()));
    view->setProtectionOn(viewModel_->isWLANProtectionEnabled());
    // select() calls no handler, so filling the touch bar pickers does not write the rules back to
    // the view model.
    ruleItem(RulePopUp::secured)->select(viewModel_->securedWiFiRule());
    ruleItem(RulePopUp::unsecured)->select(viewModel_->unsecuredWiFiRule());
    updateProtectionState(*view);
}

// Needs a view model: callers check for one first.
void AdvancedPreferencesViewController::updateProtectionState(AdvancedPreferencesView& view) {
    const bool enabled = viewModel_->isWLANProtectionEnabled();
    view.setProtectedControlsEnabled(enabled);
    // Dropped so that the next touchBar() call builds a new bar, whose rule pickers makeItem()
    // gives or withholds by the new protection state. The items themselves are kept in their own
    // members.
    touchBar_.reset();
    if (!enabled) view.clearSelection();
    const auto store = storage();
    // A missing store shows as an empty table.
    view.showNetworks(store ? store->records() : AdvancedPreferencesView::Records{});
}

void AdvancedPreferencesViewController::toggleEnabled() {
    const auto view = loadedView();
    if (!view || !viewModel_) return;
    viewModel_->setIsWLANProtectionEnabled(view->isProtectionOn());
    // Read back from the view model, so the touch bar shows the state that was stored and not just
    // the one asked for.
    autoprotectionItem()->isOn(viewModel_->isWLANProtectionEnabled());
    updateProtectionState(*view);
}

void AdvancedPreferencesViewController::securedAction() {
    const auto view = loadedView();
    if (!view || !viewModel_) return;
    // The view gives a title, not a rule. No selection, or a title that matches no rule, is stored
    // as ask.
    const auto chosen = view->selectedRule(RulePopUp::secured);
    viewModel_->setSecuredWiFiRule(
        wifiRuleByTitle(chosen.value_or(QString())).value_or(skyvet::WiFiRule::ask));
    ruleItem(RulePopUp::secured)->select(viewModel_->securedWiFiRule());
}

void AdvancedPreferencesViewController::unsecuredAction() {
    const auto view = loadedView();
    if (!view || !viewModel_) return;
    const auto chosen = view->selectedRule(RulePopUp::unsecured);
    viewModel_->setUnsecuredWiFiRule(
        wifiRuleByTitle(chosen.value_or(QString())).value_or(skyvet::WiFiRule::ask));
    // Set from the view model after the write, as in securedAction().
    ruleItem(RulePopUp::unsecured)->select(viewModel_->unsecuredWiFiRule());
}

std::shared_ptr<touchbar::TouchBar> AdvancedPreferencesViewController::touchBar() {
    if (!touchBar_) {
        touchBar_ = touchbar::TouchBar::create(
            weak_from_this(), {std::string(kAutoprotectionItem), std::string(kUnsecuredWiFiRuleItem),
                               std::string(kSecuredWiFiRuleItem)});
    }
    return touchBar_;
}

std::shared_ptr<touchbar::TouchBarItem> AdvancedPreferencesViewController::makeItem(
    touchbar::TouchBar&, const std::string& identifier) {
    if (identifier == kAutoprotectionItem) return autoprotectionItem();
    // The rule pickers only while protection is on; a pane without a view model has none.
    if (!viewModel_ || !viewModel_->isWLANProtectionEnabled()) return nullptr;
    if (identifier == kSecuredWiFiRuleItem) return ruleItem(RulePopUp::secured);
    if (identifier == kUnsecuredWiFiRuleItem) return ruleItem(RulePopUp::unsecured);
    return nullptr;
}

const std::shared_ptr<CheckboxTouchBarItem>& AdvancedPreferencesViewController::autoprotectionItem() {
    if (autoprotectionItem_) return autoprotectionItem_;
    autoprotectionItem_ = CheckboxTouchBarItem::create(std::string(kAutoprotectionItem));
    const auto view = loadedView();
    // The starting state comes from the window's switch, or is off while no view is loaded. The
    // callback holds the controller weakly because the controller owns the item; a strong capture
    // would keep both alive for good.
    autoprotectionItem_->title(localized("preferences.advanced.protection_enabled.touchbar.title"))
        .isOn(view && view->isProtectionOn())
        .callback([weak = weak_from_this()](bool on) {
            const auto self = weak.lock();
            const auto shown = self ? self->loadedView() : nullptr;
            if (!shown || !self->viewModel_) return;
            shown->setProtectionOn(on);
            self->viewModel_->setIsWLANProtectionEnabled(on);
            self->updateProtectionState(*shown);
        });
    return autoprotectionItem_;
}

const std::shared_ptr<WiFiRulePopoverItem>& AdvancedPreferencesViewController::ruleItem(RulePopUp popUp) {
    const bool secured = popUp == RulePopUp::secured;
    // A reference to the member, so the assignment below caches the item and later calls return
    // the same one.
    auto& item = secured ? securedWiFiRuleItem_ : unsecuredWiFiRuleItem_;
    if (item) return item;
    item = WiFiRulePopoverItem::create(std::string(secured ? kSecuredWiFiRuleItem : kUnsecuredWiFiRuleItem));
    item->setCollapsedRepresentationLabel(secured
                                              ? localized("preferences.advanced.secured.touchbar.title")
                                              : localized("preferences.advanced.unsecured.touchbar.title"));
    item->configure([weak = weak_from_this(), popUp](skyvet::WiFiRule rule) {
        if (const auto self = weak.lock()) self->touchBarDidChooseRule(popUp, rule);
    });
    return item;
}

void AdvancedPreferencesViewController::touchBarDidChooseRule(RulePopUp popUp, skyvet::WiFiRule rule) {
    const auto view = loadedView();
    if (!view || !viewModel_) return;
    if (popUp == RulePopUp::secured) {
        viewModel_->setSecuredWiFiRule(rule);
    } else {
        viewModel_->setUnsecuredWiFiRule(rule);
    }
    // The pop-up is refilled and set to the picked rule's title. The touch bar item needs no
    // update, as the pick came from it.
    view->fillRules(popUp, wifiRuleTitles(), title(rule));
}

void AdvancedPreferencesViewController::removeSelected() {
    const auto view = loadedView();
    const auto store = storage();
    if (!view || !store) return;
    // The rows' own records: the store may have moved on since the rows were drawn.
    const auto chosen = view->selectedNetworks();
    // The table is not touched here; it is brought up to date when the store calls wlanStorage().
    if (!chosen.empty()) store->deleteRecords(chosen);
}

void AdvancedPreferencesViewController::changeRule(const std::shared_ptr<skyvet::WiFiRecord>& record,
                                                   const std::optional<QString>& chosen) {
    platform::requireMainThread("AdvancedPreferencesViewController.changeRule");
    const auto store = storage();
    if (!store || !record) return;
    // A title that matches no rule becomes skip here, whereas the two default rules fall back to
    // ask.
    store->changeRule(*record, wifiRuleByTitle(chosen.value_or(QString())).value_or(skyvet::WiFiRule::skip));
}

void AdvancedPreferencesViewController::wlanStorage(skyvet::WLANStorage&, const std::vector<int>&,
                                                    const std::vector<int>&, const std::vector<int>&) {
    // The positions told describe the store at the change; by the time the main queue runs, it may
    // have changed again, so the table is brought in step with the store as it is then.
    std::weak_ptr<AdvancedPreferencesViewController> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak] {
        const auto self = weak.lock();
        if (!self) return;
        const auto view = self->loadedView();
        const auto store = self->storage();
        // Updates the model instead of resetting it, since a model reset clears a Qt view's
        // selection. With no view loaded nothing is lost: reload() reads the records from the
        // store.
        if (view && store) view->updateNetworks(store->records());
    });
}

}  // namespace facetta
