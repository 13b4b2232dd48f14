/*
 * Holds the making of custom, group and popover items and the tap behaviour of buttons and
 * segmented controls. A tap changes the state first and then runs the action, so the action sees
 * the new state.
 */
#include "facetta/touchbar/Controls.h"
#include "facetta/touchbar/TouchBar.h"
#include "facetta/touchbar/TouchBarItem.h"

namespace facetta::touchbar {

std::shared_ptr<CustomTouchBarItem> CustomTouchBarItem::withButton(std::string identifier,
                                                                   std::shared_ptr<ButtonModel> button) {
    return std::shared_ptr<CustomTouchBarItem>(
        new CustomTouchBarItem(std::move(identifier), std::move(button)));
}

std::shared_ptr<CustomTouchBarItem> CustomTouchBarItem::withLabel(std::string identifier, QString text) {
    auto item = std::shared_ptr<CustomTouchBarItem>(new CustomTouchBarItem(std::move(identifier)));
    item->label_ = std::move(text);
    return item;
}

std::shared_ptr<GroupTouchBarItem> GroupTouchBarItem::create(
    std::string identifier, std::vector<std::shared_ptr<TouchBarItem>> items) {
    return std::shared_ptr<GroupTouchBarItem>(new GroupTouchBarItem(std::move(identifier), std::move(items)));
}

// The inner bar is made with the item, so it is there to be filled from the start.
PopoverTouchBarItem::PopoverTouchBarItem(std::string identifier)
    : TouchBarItem(std::move(identifier)), popoverTouchBar_(TouchBar::create()) {}

std::shared_ptr<PopoverTouchBarItem> PopoverTouchBarItem::create(std::string identifier) {
    return std::shared_ptr<PopoverTouchBarItem>(new PopoverTouchBarItem(std::move(identifier)));
}

void ButtonModel::tap() {
    if (!isEnabled) return;
    // Only an on/off button keeps a state; other types just run their action.
    if (type == Type::onOff) isOn = !isOn;
    if (action) action(*this);
}

void SegmentedControl::setSelectedSegment(std::optional<std::size_t> index) {
    // An index past the end clears the selection: with three labels, 3 gives none. No action runs,
    // unlike in tap().
    selected_ = index && *index < labels_.size() ? index : std::nullopt;
}

void SegmentedControl::tap(std::size_t index) {
    // Here an index out of range leaves the selection as it was.
    if (index >= labels_.size()) return;
    selected_ = index;
    if (action_) action_(*this);
}

}  // namespace facetta::touchbar
