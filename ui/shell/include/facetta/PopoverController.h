#pragma once

#include <QPointer>
#include <QRectF>
#include <memory>

#include "facetta/PopoverPlacement.h"

namespace pantrel {
class ViewController;
}

namespace facetta {

class BorderlessWindow;

// Shows a view controller in a borderless panel hanging under a view, like a popover, growing
// from its top edge when animated. The window is made on first use and kept; showing again
// re-measures and re-places it. Main thread only.
class PopoverController {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<PopoverController> create(std::shared_ptr<pantrel::ViewController> viewController);
    PopoverController(Private, std::shared_ptr<pantrel::ViewController> viewController);
    ~PopoverController();

    const std::shared_ptr<pantrel::ViewController>& viewController() const { return viewController_; }
    // A new controller takes the panel's content from the next show on.
    void setViewController(std::shared_ptr<pantrel::ViewController> viewController);

    bool isShown() const;
    // `view`: the view's rectangle in screen coordinates with y up (the virtual desktop turned
    // over); nothing happens when the view is in no visible window.
    void show(const QRectF& view, bool inVisibleWindow, bool animated, PopoverCorner corner,
              double viewMargin);
    void hide();

    // The panel, once shown.
    BorderlessWindow* window() const { return window_.get(); }

    // The height that turns screen rectangles upside down within the virtual desktop.
    static double screenFlipHeight();

private:
    void reveal(double anchorX);

    std::shared_ptr<pantrel::ViewController> viewController_;
    std::unique_ptr<BorderlessWindow> window_;
    bool contentStale_ = true;
};

// The controller in a panel of its own.
std::shared_ptr<PopoverController> wrappedInPopover(std::shared_ptr<pantrel::ViewController> viewController);

}  // namespace facetta
