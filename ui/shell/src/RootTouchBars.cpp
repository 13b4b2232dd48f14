// The main window's own touch bars: the window's makes room for its content's, the root's puts
// the product name before the shown screen's items.
#include "facetta/RootViewController.h"
#include "facetta/RootWindowController.h"
#include "facetta/touchbar/TouchBar.h"
#include "facetta/touchbar/TouchBarItem.h"

namespace facetta {

std::shared_ptr<touchbar::TouchBar> RootViewController::touchBar() {
    if (!touchBar_) {
        touchBar_ = touchbar::TouchBar::create(
            weak_from_this(), {std::string(kAppNameItem), std::string(touchbar::kOtherItemsProxy)});
    }
    return touchBar_;
}

std::shared_ptr<touchbar::TouchBarItem> RootViewController::makeItem(touchbar::TouchBar&,
                                                                     const std::string& identifier) {
    if (identifier != kAppNameItem) return nullptr;
    return touchbar::CustomTouchBarItem::withLabel(identifier, QString::fromUtf8(kProductName));
}

std::shared_ptr<touchbar::TouchBar> RootWindowController::touchBar() {
    if (!touchBar_) touchBar_ = touchbar::TouchBar::create({}, {std::string(touchbar::kOtherItemsProxy)});
    return touchBar_;
}

}  // namespace facetta
