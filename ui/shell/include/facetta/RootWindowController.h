#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "pantrel/Controller.h"

namespace facetta {

class RootViewController;
namespace touchbar {
class TouchBar;
}

// The main window's controller: its content is the root view controller. It logs the program's
// mode as the window comes forward or closes, and tells its hooks of sheets and of the window
// becoming main. Widget-free: `RootWindow` is its window. Main thread only.
class RootWindowController : public pantrel::WindowController {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "RootWindowController";
    static constexpr std::string_view storyboardIdentifier = "RootWindowController";

    static std::shared_ptr<RootWindowController> create();
    RootWindowController(Private, std::shared_ptr<RootViewController> content);

    const std::shared_ptr<RootViewController>& contentViewController() const {
        return contentViewController_;
    }

    // Hooks nothing in the program sets; empty ones are skipped.
    std::function<void()> beginSheetAction;
    std::function<void()> endSheetAction;
    std::function<void()> becomeMainAction;

    // The window's events.
    void windowDidBecomeKey();
    void windowDidBecomeMain();
    void windowWillClose();
    void windowWillBeginSheet();
    void windowDidEndSheet();

    // Only the other-items proxy: the window shows what its screens and root offer. Made once.
    std::shared_ptr<touchbar::TouchBar> touchBar();

private:
    std::shared_ptr<RootViewController> contentViewController_;
    std::shared_ptr<touchbar::TouchBar> touchBar_;
};

}  // namespace facetta
