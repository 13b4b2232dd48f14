/*
 * Wraps an on/off button model as a Touch Bar item: setters return the item for chaining, and a
 * tap flows from the model through check() to the callback.
 */
#include "facetta/CheckboxTouchBarItem.h"

#include "facetta/touchbar/Controls.h"

namespace facetta {

CheckboxTouchBarItem::CheckboxTouchBarItem(std::string identifier)
    : CustomTouchBarItem(std::move(identifier)) {}

std::shared_ptr<CheckboxTouchBarItem> CheckboxTouchBarItem::create(std::string identifier) {
    auto item = std::shared_ptr<CheckboxTouchBarItem>(new CheckboxTouchBarItem(std::move(identifier)));
    // The button is made after the shared pointer exists, since its handler needs a weak reference
    // to the item. A strong one would form a cycle, because the item owns the button.
    item->button_ = std::make_shared<touchbar::ButtonModel>(
        QString(), touchbar::ButtonModel::Type::onOff,
        [weak = item->weakSelf<CheckboxTouchBarItem>()](touchbar::ButtonModel& sender) {
            if (const auto self = weak.lock()) self->check(sender);
        });
    return item;
}

// Updates the model and the cached state together, without calling the callback itself.
CheckboxTouchBarItem& CheckboxTouchBarItem::isOn(bool on) {
    button_->isOn = on;
    isOn_ = on;
    return *this;
}

CheckboxTouchBarItem& CheckboxTouchBarItem::title(const QString& title) {
    button_->title = title;
    return *this;
}

CheckboxTouchBarItem& CheckboxTouchBarItem::callback(Callback callback) {
    callback_ = std::move(callback);
    return *this;
}

// The model already holds its new state here, so it is copied before the callback hears of it.
void CheckboxTouchBarItem::check(touchbar::ButtonModel& sender) {
    isOn_ = sender.isOn;
    if (callback_) callback_(isOn_);
}

}  // namespace facetta
