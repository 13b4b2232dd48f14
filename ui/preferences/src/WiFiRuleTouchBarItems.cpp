/*
 * Offers the Wi-Fi rules as Touch Bar segments inside a popover. The segments are built in
 * allCases order, and that order alone ties a segment index to its rule in both directions. A tap
 * goes from the segmented control through ruleChanged to the selection handler, which configure
 * sets to dismiss the popover and then call the caller. select goes the other way, from a rule to
 * the highlighted segment.
 */
#include "facetta/WiFiRuleTouchBarItems.h"

#include <vector>

#include "facetta/Localized.h"
#include "facetta/touchbar/Controls.h"

namespace facetta {
namespace {

std::string_view ruleLabelKey(skyvet::WiFiRule rule) {
    switch (rule) {
        case skyvet::WiFiRule::connect:
            return "wlanrule.connect.description";
        case skyvet::WiFiRule::disconnect:
            return "wlanrule.disconnect.description";
        case skyvet::WiFiRule::skip:
            return "wlanrule.skip.description";
        case skyvet::WiFiRule::ask:
            return "wlanrule.ask.description";
    }
    return {};
}

}  // namespace

std::shared_ptr<WiFiRuleSelectionItem> WiFiRuleSelectionItem::create(std::string identifier) {
    auto item = std::shared_ptr<WiFiRuleSelectionItem>(new WiFiRuleSelectionItem(std::move(identifier)));
    std::vector<QString> labels;
    for (const auto rule : platform::allCases<skyvet::WiFiRule>())
        labels.push_back(localized(ruleLabelKey(rule)));
    // The item owns the control and the control holds this action, so the item is captured weakly
    // to avoid a cycle.
    item->segmentedControl_ = std::make_shared<touchbar::SegmentedControl>(
        std::move(labels), [weak = item->weakSelf<WiFiRuleSelectionItem>()](touchbar::SegmentedControl&) {
            if (const auto self = weak.lock()) self->ruleChanged();
        });
    return item;
}

void WiFiRuleSelectionItem::ruleChanged() {
    const auto segment = segmentedControl_->selectedSegment();
    // With no segment selected the last rule stands and the handler is not called.
    if (!segment) return;
    // The index is in range because create made one label for each case: segment 2 is the third
    // case.
    selectedRule_ = platform::allCases<skyvet::WiFiRule>()[*segment];
    if (selectionChangedHandler_) selectionChangedHandler_(selectedRule_);
}

std::shared_ptr<WiFiRulePopoverItem> WiFiRulePopoverItem::create(std::string identifier) {
    auto item = std::shared_ptr<WiFiRulePopoverItem>(new WiFiRulePopoverItem(
        std::move(identifier), WiFiRuleSelectionItem::create(std::string(kWifiRuleItemIdentifier))));
    item->setPopoverTouchBar(touchbar::TouchBar::create(
        std::static_pointer_cast<touchbar::TouchBarDelegate>(item),
        {std::string(touchbar::kFlexibleSpace), std::string(kWifiRuleItemIdentifier),
         std::string(touchbar::kFlexibleSpace)}));
    return item;
}

void WiFiRulePopoverItem::configure(ChangeHandler changeHandler) {
    wifiSelectionItem_->setSelectionChangedHandler(
        [weak = weakSelf<WiFiRulePopoverItem>(),
         changeHandler = std::move(changeHandler)](skyvet::WiFiRule rule) {
            if (const auto self = weak.lock()) self->dismissPopover();
            if (changeHandler) changeHandler(rule);
        });
}

void WiFiRulePopoverItem::select(skyvet::WiFiRule rule) {
    wifiSelectionItem_->setSelectedRule(rule);
    // The segment is found by position; a rule outside allCases would leave the highlight where it
    // was.
    const auto cases = platform::allCases<skyvet::WiFiRule>();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i] == rule) wifiSelectionItem_->segmentedControl()->setSelectedSegment(i);
    }
}

std::shared_ptr<touchbar::TouchBarItem> WiFiRulePopoverItem::makeItem(touchbar::TouchBar&,
                                                                      const std::string& identifier) {
    if (identifier != kWifiRuleItemIdentifier) return nullptr;
    // Hands out the one item made in create, so the rule set through select is on the item the bar
    // shows.
    return wifiSelectionItem_;
}

}  // namespace facetta
