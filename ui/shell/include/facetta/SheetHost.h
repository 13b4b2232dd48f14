#pragma once

#include <QRectF>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace pantrel {
class ViewController;
}

namespace facetta {

// Where a sheet goes, y up in the window's frame: the proposed rectangle moved so that its top
// edge lies on the window frame's top edge.
QRectF sheetRect(const QRectF& proposed, double windowFrameHeight);

// A controller shown as a sheet can close itself, and answers the user's Esc or closing of it.
class SheetContent {
public:
    virtual ~SheetContent() = default;

    // Set by the host while the sheet is shown.
    void setDismissal(std::function<void()> dismissal) { dismissal_ = std::move(dismissal); }
    // Closes the sheet; once.
    void dismissSheet();
    // Esc or closing the sheet's window: by default it only closes.
    virtual void declineSheet() { dismissSheet(); }

private:
    std::function<void()> dismissal_;
};

struct SheetHooks {
    std::function<void()> begin;  // when the sheet shows
    std::function<void()> end;    // when it has finished
};

// Shows a controller's view in a window-modal, frameless, translucent dialog over `window`, at the
// top of the window, with `open()` (no nested event loop). The dialog owns the view and calls its
// appearance hooks; it deletes itself when it finishes.
QDialog* presentSheet(std::shared_ptr<pantrel::ViewController> controller, QWidget& window,
                      SheetHooks hooks = {});

}  // namespace facetta
