/*
 * Two touch bar items for picking a Wi-Fi rule: a segmented picker, and a collapsed popover that
 * holds that picker and makes items by identifier as its own bar's delegate. A user's pick starts
 * in the picker's ruleChanged() and reaches the change handler given to the popover's configure().
 * A rule chosen elsewhere comes in through select(), which calls no handler, so the two directions
 * cannot feed each other.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "facetta/touchbar/TouchBar.h"
#include "facetta/touchbar/TouchBarItem.h"
#include "skyvet/WiFiRule.h"

namespace facetta {

namespace touchbar {
class SegmentedControl;
}

// One segment per Wi-Fi rule. Main thread only.
class WiFiRuleSelectionItem : public touchbar::CustomTouchBarItem {
public:
    using SelectionChangedHandler = std::function<void(skyvet::WiFiRule)>;

    static std::shared_ptr<WiFiRuleSelectionItem> create(std::string identifier);

    const std::shared_ptr<touchbar::SegmentedControl>& segmentedControl() const { return segmentedControl_; }
    skyvet::WiFiRule selectedRule() const { return selectedRule_; }
    // Stores the rule and nothing more: the handler is not called and the segments are not touched
    // here.
    void setSelectedRule(skyvet::WiFiRule rule) { selectedRule_ = rule; }
    // There is room for one handler; a second call replaces the first.
    void setSelectionChangedHandler(SelectionChangedHandler handler) {
        selectionChangedHandler_ = std::move(handler);
    }

    // The segmented control's action.
    void ruleChanged();

private:
    explicit WiFiRuleSelectionItem(std::string identifier) : CustomTouchBarItem(std::move(identifier)) {}

    SelectionChangedHandler selectionChangedHandler_;
    std::shared_ptr<touchbar::SegmentedControl> segmentedControl_;
    // The selection reads as skip until a rule is set.
    skyvet::WiFiRule selectedRule_ = skyvet::WiFiRule::skip;
};

// A collapsed label, set by its user, that opens the rule picker. Main thread only.
class WiFiRulePopoverItem : public touchbar::PopoverTouchBarItem, public touchbar::TouchBarDelegate {
public:
    static constexpr std::string_view kWifiRuleItemIdentifier = "wifiRuleItemIdentifier";
    using ChangeHandler = std::function<void(skyvet::WiFiRule)>;

    static std::shared_ptr<WiFiRulePopoverItem> create(std::string identifier);

    const std::shared_ptr<WiFiRuleSelectionItem>& wifiSelectionItem() const { return wifiSelectionItem_; }
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled) { isEnabled_ = enabled; }

    // A pick closes the popover, then reaches `changeHandler`.
    void configure(ChangeHandler changeHandler);
    // Shows a rule chosen elsewhere; no handler is called.
    void select(skyvet::WiFiRule rule);

    std::shared_ptr<touchbar::TouchBarItem> makeItem(touchbar::TouchBar& bar,
                                                     const std::string& identifier) override;

private:
    WiFiRulePopoverItem(std::string identifier, std::shared_ptr<WiFiRuleSelectionItem> selection)
        : PopoverTouchBarItem(std::move(identifier)), wifiSelectionItem_(std::move(selection)) {}

    // Const, so the picker given at construction stays the same for the popover's whole life.
    const std::shared_ptr<WiFiRuleSelectionItem> wifiSelectionItem_;
    bool isEnabled_ = true;
};

}  // namespace facetta
