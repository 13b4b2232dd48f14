/*
 * Shows a view controller's view as a frameless window-modal dialog at the top of its parent
 * window. The dialog runs the controller's appearance calls and the begin and end hooks once each,
 * and content that is a SheetContent closes it through a stored dismissal.
 */
#include "facetta/SheetHost.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "facetta/ControllerWidget.h"
#include "pantrel/Controller.h"

namespace facetta {

QRectF sheetRect(const QRectF& proposed, double windowFrameHeight) {
    QRectF placed = proposed;
    // With y pointing up, this makes the top edge flush: in a 600-high frame a 200-high sheet
    // proposed at 399 moves by 1 to 400.
    placed.moveTop(proposed.top() + (windowFrameHeight - (proposed.top() + proposed.height())));
    return placed;
}

void SheetContent::dismissSheet() {
    // The callback is emptied before it runs, so a repeated or nested call does nothing.
    if (auto dismissal = std::exchange(dismissal_, {})) dismissal();
}

namespace {

// Esc and closing the window both reject a QDialog; here they are the content's declining answer,
// and only the content closes the sheet.
class SheetDialog : public QDialog {
public:
    SheetDialog(std::shared_ptr<pantrel::ViewController> controller, QWidget& window, SheetHooks hooks)
        : QDialog(&window, Qt::Dialog | Qt::FramelessWindowHint),
          controller_(std::move(controller)),
          hooks_(std::move(hooks)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Ownership passes to Qt: adding the view to the layout makes the dialog its parent.
        view_ = loadView(controller_).release();
        layout->addWidget(view_);
        if (auto* content = dynamic_cast<SheetContent*>(controller_.get())) {
            // The controller can outlive the dialog; the guarded pointer turns null then and the
            // dismissal does nothing.
            QPointer<SheetDialog> self(this);
            content->setDismissal([self] {
                if (self) self->finish();
            });
        }
    }

    void reject() override {
        if (auto* content = dynamic_cast<SheetContent*>(controller_.get())) {
            content->declineSheet();
        } else {
            finish();
        }
    }

    void place() {
        auto* window = parentWidget()->window();
        adjustSize();
        const QRect frame = window->frameGeometry();
        // Proposed: centred, just under the window's top; y up within the frame.
        const QRectF proposed((frame.width() - width()) / 2.0, frame.height() - height() - 1.0, width(),
                              height());
        const QRectF placed = sheetRect(proposed, frame.height());
        // Converts back to y down: a placed bottom equal to the frame height lands on the frame's
        // top.
        move(frame.left() + qRound(placed.x()), frame.top() + qRound(frame.height() - placed.bottom()));
    }

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        if (appeared_) return;
        appeared_ = true;
        controller_->viewWillAppear();
        if (hooks_.begin) hooks_.begin();
        controller_->viewDidAppear();
    }

private:
    void finish() {
        if (finished_) return;
        finished_ = true;
        controller_->viewWillDisappear();
        // WA_DeleteOnClose deletes through the event loop, so the members can still be used after
        // done().
        done(QDialog::Accepted);
        controller_->viewDidDisappear();
        if (auto end = std::exchange(hooks_.end, {})) end();
    }

    std::shared_ptr<pantrel::ViewController> controller_;
    SheetHooks hooks_;
    QWidget* view_ = nullptr;
    bool appeared_ = false;
    bool finished_ = false;
};

}  // namespace

QDialog* presentSheet(std::shared_ptr<pantrel::ViewController> controller, QWidget& window,
                      SheetHooks hooks) {
    auto* dialog = new SheetDialog(std::move(controller), window, std::move(hooks));
    dialog->place();
    dialog->open();
    return dialog;
}

}  // namespace facetta
