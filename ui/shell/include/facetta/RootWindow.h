#pragma once

#include <memory>

#include "facetta/MovableButtonsWindow.h"

namespace facetta {

class RootWidget;
class RootWindowController;

// The main window: frameless and translucent, its content the root's widget. Closing only hides
// it; coming forward, closing and window-modal dialogs over it go to its controller.
class RootWindow : public MovableButtonsWindow {
public:
    explicit RootWindow(std::shared_ptr<RootWindowController> controller);
    ~RootWindow() override;

    const std::shared_ptr<RootWindowController>& controller() const { return controller_; }
    RootWidget& rootWidget() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<RootWindowController> controller_;
    bool sheetShown_ = false;
};

}  // namespace facetta
