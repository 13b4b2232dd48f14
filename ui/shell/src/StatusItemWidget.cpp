#include "facetta/StatusItemWidget.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>

#include "facetta/MenuAdapter.h"
#include "facetta/TrayAnchor.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

QRect trayAnchor(const QRect& iconGeometry, const QPoint& pointer, const QRect& available) {
    if (!iconGeometry.isEmpty()) return iconGeometry;
    if (available.isEmpty()) return {pointer, QSize(1, 1)};
    return {QPoint(std::clamp(pointer.x(), available.left(), available.right()),
                   std::clamp(pointer.y(), available.top(), available.bottom())),
            QSize(1, 1)};
}

StatusItemWidget::StatusItemWidget(QObject* parent)
    : QObject(parent), trayIcon_(std::make_unique<QSystemTrayIcon>()) {
    for (const auto which : platform::RawValues<StatusItemMenu>::allCases) {
        const auto index = static_cast<std::size_t>(which);
        menus_[index] = std::make_unique<QMenu>();
        adapters_[index] = std::make_unique<MenuAdapter>(*menus_[index]);
        // "Menu will open": a tray host's request to show the menu reaches it as this too.
        QObject::connect(menus_[index].get(), &QMenu::aboutToShow, this, [this, which] {
            if (controller_) controller_->menuWillOpen(which);
        });
    }
    QObject::connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason != QSystemTrayIcon::Trigger) return;
                         if (QMenu* shown = trayIcon_->contextMenu()) shown->popup(QCursor::pos());
                     });
    controller_ = StatusItemController::create(lifetime_.view());
    if (!QSystemTrayIcon::isSystemTrayAvailable()) log("No tray host: the status icon shows nowhere");
    trayIcon_->show();
}

StatusItemWidget::~StatusItemWidget() {
    // The icon lets go of its menu before the menus go.
    trayIcon_->setContextMenu(nullptr);
}

QMenu& StatusItemWidget::menu(StatusItemMenu which) const { return *menus_[static_cast<std::size_t>(which)]; }

QRect StatusItemWidget::button() const {
    const QPoint pointer = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return trayAnchor(trayIcon_->geometry(), pointer,
                      screen != nullptr ? screen->availableGeometry() : QRect());
}

void StatusItemWidget::setEntries(StatusItemMenu which, const std::vector<MenuEntry>& entries) {
    platform::requireMainThread("StatusItemWidget.setEntries");
    // The controller's first entries arrive while it is being made: the handler finds it when
    // an entry is chosen. The adapters, and so their actions, go with this object.
    adapters_[static_cast<std::size_t>(which)]->update(entries, [this](const MenuEntry& entry) {
        if (const auto controller = controller_) controller->didChoose(entry);
    });
}

void StatusItemWidget::showMenu(StatusItemMenu which) {
    platform::requireMainThread("StatusItemWidget.showMenu");
    QMenu* const previous = trayIcon_->contextMenu();
    if (previous == &menu(which)) return;
    trayIcon_->setContextMenu(&menu(which));
    // Qt's D-Bus tray deletes a menu's exporter when another menu takes its place but keeps a
    // stale pointer to it in that menu's bus export, and crashes when the menu is exported
    // again: the menu let go gets a fresh platform menu the next time it is shown.
    if (previous != nullptr) previous->setPlatformMenu(nullptr);
}

void StatusItemWidget::closeMenu() {
    if (QMenu* shown = trayIcon_->contextMenu()) shown->hide();
}

void StatusItemWidget::setImage(const QImage& image) {
    platform::requireMainThread("StatusItemWidget.setImage");
    trayIcon_->setIcon(QIcon(QPixmap::fromImage(image)));
}

}  // namespace facetta
