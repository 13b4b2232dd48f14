#include "facetta/PopoversManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "facetta/ControllerWidget.h"
#include "facetta/Storyboard.h"
#include "pantrel/Geometry.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
PopoversManager::~PopoversManager() {
    if (currentPopover_) currentPopover_->close();
}

void PopoversManager::show(Popover popover, const QRect& anchor, PopoverEdge edge) {
    platform::requireMainThread("PopoversManager.show");
    auto& wlan = std::get<WLAN>(popover);
    auto* popup = new QWidget(nullptr, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QWidget> own(popup);
    const auto controller = provide<WLANPopoverViewController>(Storyboard::support)
                                ->name(std::move(wlan.name))
                                ->completion(std::move(wlan.completion))
                                // Closes its own popup only, as a user would, never a newer one.
                                ->closeHandler([own] {
                                    if (own) own->close();
                                });
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(loadView(controller).release());
    controller->viewWillAppear();
    // At least the popover's own size, and as tall as the wrapped texts need at the width it takes:
    // a word-wrapped label's own hint wraps them narrower and taller, leaving a gap once widened.
    const int width = std::max(kPopoverSize.width(), popup->sizeHint().width());
    const int fitting = popup->hasHeightForWidth() ? popup->heightForWidth(width) : popup->sizeHint().height();
    const QSize size(width, std::max(kPopoverSize.height(), fitting));
    popup->resize(size);

    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    const qreal height = pantrel::flipHeight(available);
    const QRectF placed = popupPlacement(pantrel::flipped(QRectF(anchor), height), QSizeF(size), edge,
                                         pantrel::flipped(QRectF(available), height));
    popup->move(pantrel::flipped(placed, height).topLeft().toPoint());

    if (currentPopover_) currentPopover_->close();
    currentPopover_ = popup;
    popup->show();
}

}  // namespace facetta
