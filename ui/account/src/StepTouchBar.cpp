/*
 * Builds a touch bar from a list of buttons, either as separate items or inside one group, and can
 * disable those buttons while work is under way. touchBar creates the bar once with its
 * identifiers; makeItem turns an identifier into an item, and buttonItem makes the button model
 * behind it. Weak references in made_ let setProcessing reach the models already handed out.
 */
#include "facetta/StepTouchBar.h"

#include "facetta/touchbar/Controls.h"
#include "facetta/touchbar/TouchBarItem.h"

namespace facetta {

std::shared_ptr<StepTouchBar> StepTouchBar::create(std::vector<Button> buttons,
                                                   std::optional<std::string> groupIdentifier) {
    return std::make_shared<StepTouchBar>(Private(), std::move(buttons), std::move(groupIdentifier));
}

std::shared_ptr<touchbar::TouchBar> StepTouchBar::touchBar() {
    if (touchBar_) return touchBar_;
    std::vector<std::string> identifiers;
    // With a group the bar lists a single identifier, and the buttons go inside that item when
    // makeItem builds it.
    if (groupIdentifier_) {
        identifiers.push_back(*groupIdentifier_);
    } else {
        for (const auto& button : buttons_) identifiers.push_back(button.identifier);
    }
    touchBar_ = touchbar::TouchBar::create(weak_from_this(), std::move(identifiers));
    if (groupIdentifier_) touchBar_->setPrincipalItemIdentifier(groupIdentifier_);
    return touchBar_;
}

// processing_ is stored for models made later, while those still alive are updated here. Expired
// entries are dropped on the way.
void StepTouchBar::setProcessing(bool processing) {
    processing_ = processing;
    std::erase_if(made_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : made_) {
        if (const auto button = weak.lock()) button->isEnabled = !processing;
    }
}

std::shared_ptr<touchbar::TouchBarItem> StepTouchBar::makeItem(touchbar::TouchBar&,
                                                               const std::string& identifier) {
    if (groupIdentifier_) {
        if (identifier != *groupIdentifier_) return nullptr;
        std::vector<std::shared_ptr<touchbar::TouchBarItem>> items;
        for (const auto& button : buttons_) items.push_back(buttonItem(button));
        return touchbar::GroupTouchBarItem::create(identifier, std::move(items));
    }
    // On a duplicate identifier the first button wins; an unknown one gives null.
    for (const auto& button : buttons_) {
        if (button.identifier == identifier) return buttonItem(button);
    }
    return nullptr;
}

std::shared_ptr<touchbar::TouchBarItem> StepTouchBar::buttonItem(const Button& wanted) {
    auto button = std::make_shared<touchbar::ButtonModel>(
        wanted.title, touchbar::ButtonModel::Type::momentary,
        [weak = weak_from_this(), action = wanted.action](touchbar::ButtonModel&) {
            // The lock keeps this object alive for the length of the action, and a press after it
            // is gone does nothing.
            if (const auto self = weak.lock(); self && action) action();
        });
    button->imageName = wanted.imageName;
    button->bezelColor = wanted.bezelColor;
    button->isEnabled = !processing_;
    made_.push_back(button);
    return touchbar::CustomTouchBarItem::withButton(wanted.identifier, std::move(button));
}

}  // namespace facetta
