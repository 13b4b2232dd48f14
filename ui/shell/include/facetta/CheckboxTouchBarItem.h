#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "facetta/touchbar/TouchBarItem.h"

namespace facetta {

// One on/off button and a callback, set up with chained calls. Main thread only.
class CheckboxTouchBarItem : public touchbar::CustomTouchBarItem {
public:
    using Callback = std::function<void(bool)>;

    static std::shared_ptr<CheckboxTouchBarItem> create(std::string identifier);

    bool isOn() const { return isOn_; }

    // Shows a state; the callback hears only taps.
    CheckboxTouchBarItem& isOn(bool on);
    CheckboxTouchBarItem& title(const QString& title);
    CheckboxTouchBarItem& callback(Callback callback);

    // The button's action.
    void check(touchbar::ButtonModel& sender);

private:
    explicit CheckboxTouchBarItem(std::string identifier);

    Callback callback_;
    bool isOn_ = false;
};

}  // namespace facetta
