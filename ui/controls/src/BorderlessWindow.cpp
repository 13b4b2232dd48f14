/*
 * A frameless tool window around a given widget that closes as soon as the user turns elsewhere. A
 * filter on the whole application watches presses, drags and keys, and a visible window closes on
 * those that are aimed outside it, or when the application stops being active.
 */
#include "facetta/BorderlessWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QWindow>

namespace facetta {
namespace {

// Presses and drags of any button, and key presses.
bool isMonitored(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress: return true;
        // A move counts as a drag only with a button held; plain hovering elsewhere leaves the
        // window open.
        case QEvent::MouseMove: return static_cast<const QMouseEvent&>(event).buttons() != Qt::NoButton;
        default: return false;
    }
}

}  // namespace

// The content is released from its unique_ptr because adding it to the layout makes it a child of
// this window, and Qt deletes children with their parent.
BorderlessWindow::BorderlessWindow(std::unique_ptr<QWidget> content, Qt::WindowFlags)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), content_(content.release()) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_, 0, 0);
    qApp->installEventFilter(this);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible()) close();
    });
}

BorderlessWindow::~BorderlessWindow() { qApp->removeEventFilter(this); }

bool BorderlessWindow::isOwnWindow(QObject* receiver) const {
    if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window() == this;
    if (auto* window = qobject_cast<QWindow*>(receiver)) return window == windowHandle();
    return false;  // an event without a window is outside
}

bool BorderlessWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!isMonitored(*event) || isOwnWindow(watched) || !isVisible()) return QWidget::eventFilter(watched, event);
    close();
    // A mouse event that closes the window is swallowed, so it does not also act on what it hit; a
    // key press goes on to its receiver.
    return event->type() != QEvent::KeyPress;
}

void BorderlessWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    activateWindow();
}

}  // namespace facetta
