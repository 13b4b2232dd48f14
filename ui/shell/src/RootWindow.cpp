/*
 * Translates Qt events on the main window into calls on its controller: activation is reported as
 * becoming key and then main, a block by the window's own modal dialog as the start of a sheet,
 * and a close request as closing. The sheetShown_ flag carries state between events, so an end is
 * reported only after a start.
 */
#include "facetta/RootWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QWindow>
#include <utility>

#include "facetta/RootViewController.h"
#include "facetta/RootWidget.h"
#include "facetta/RootWindowController.h"

namespace facetta {

// The base class is initialised first, so the view is loaded from controller before the pointer is
// moved into controller_.
RootWindow::RootWindow(std::shared_ptr<RootWindowController> controller)
    : MovableButtonsWindow(loadView(controller->contentViewController())),
      controller_(std::move(controller)) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(RootViewController::defaultSize.toSize());
}

RootWindow::~RootWindow() = default;

RootWidget& RootWindow::rootWidget() const { return *static_cast<RootWidget*>(content()); }

bool RootWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate:
            controller_->windowDidBecomeKey();
            controller_->windowDidBecomeMain();
            break;
        case QEvent::WindowBlocked: {
            // A window-modal dialog over this window is its sheet; an application-modal box is not.
            const QWindow* modal = QGuiApplication::modalWindow();
            if (!sheetShown_ && modal != nullptr && modal->modality() == Qt::WindowModal &&
                modal->transientParent() == windowHandle()) {
                sheetShown_ = true;
                controller_->windowWillBeginSheet();
            }
            break;
        }
        case QEvent::WindowUnblocked:
            // Blocks by application-modal boxes never set the flag, so their unblocking is not
            // reported as the end of a sheet.
            if (std::exchange(sheetShown_, false)) controller_->windowDidEndSheet();
            break;
        default:
            break;
    }
    return MovableButtonsWindow::event(event);
}

// Closing only hides the window; the program runs on from its status item.
void RootWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    controller_->windowWillClose();
}

}  // namespace facetta
