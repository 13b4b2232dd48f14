#pragma once

#include <memory>

#include "facetta/ScreenState.h"

namespace facetta {

namespace touchbar {
class TouchBar;
}

// What the application screen needs of the controller of its window's touch bar.
class ApplicationScreenTouchBarControlling {
public:
    virtual ~ApplicationScreenTouchBarControlling() = default;
    // The current bar; a new one after every rebuild.
    virtual std::shared_ptr<touchbar::TouchBar> touchBar() const = 0;
    virtual void apply(ScreenState state) = 0;
    virtual void rebuildTouchBar() = 0;
};

} // namespace facetta
