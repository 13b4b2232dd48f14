/*
 * Shows a view controller's content in a borderless window next to a given view rectangle,
 * optionally growing it into place. show() builds the window when needed, sizes it to the
 * content's hint, gets a y-up origin from popoverOrigin() and flips it into Qt's y-down screen
 * coordinates. For an animated show, reveal() first swaps the live content for a masked picture
 * until the animations complete. The window is kept between shows, and replacing the controller
 * only marks it stale.
 */
#include "facetta/PopoverController.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>

#include "facetta/BorderlessWindow.h"
#include "facetta/ControllerWidget.h"
#include "facetta/LayerOverlay.h"
#include "pantrel/Controller.h"
#include "pantrel/Geometry.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/animation/Transaction.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

std::shared_ptr<PopoverController> wrappedInPopover(std::shared_ptr<pantrel::ViewController> viewController) {
    return PopoverController::create(std::move(viewController));
}

std::shared_ptr<PopoverController> PopoverController::create(
    std::shared_ptr<pantrel::ViewController> viewController) {
    return std::make_shared<PopoverController>(Private(), std::move(viewController));
}

PopoverController::PopoverController(Private, std::shared_ptr<pantrel::ViewController> viewController)
    : viewController_(std::move(viewController)) {}

PopoverController::~PopoverController() = default;

void PopoverController::setViewController(std::shared_ptr<pantrel::ViewController> viewController) {
    viewController_ = std::move(viewController);
    // A window already on screen keeps the old content; the next show() builds a new window from
    // the new controller.
    contentStale_ = true;
}

bool PopoverController::isShown() const { return window_ && window_->isVisible(); }

double PopoverController::screenFlipHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 0;
    // The virtual geometry spans the whole virtual desktop, so one flip height serves a view on a
    // secondary screen too.
    return pantrel::flipHeight(screen->virtualGeometry());
}

void PopoverController::show(const QRectF& view, bool inVisibleWindow, bool animated, PopoverCorner corner,
                             double viewMargin) {
    platform::requireMainThread("PopoverController.show");
    if (!inVisibleWindow) return;
    if (!window_ || contentStale_) {
        window_ = std::make_unique<BorderlessWindow>(loadView(viewController_));
        contentStale_ = false;
    }
    QWidget& content = *window_->content();
    const QSizeF size = content.sizeHint();
    window_->resize(size.toSize());
    // Sized here as well because reveal() reads content.size() for its picture and mask before the
    // window is shown.
    content.resize(size.toSize());

    const bool rightToLeft = pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded();
    const QPointF origin = popoverOrigin(view, size, corner, viewMargin, rightToLeft);
    if (animated) reveal(revealAnchorX(size.width() - view.width(), size.width(), corner, rightToLeft));
    window_->show();
    // The whole rectangle is flipped, not just the origin: the origin is the lower left corner in
    // y-up coordinates, while move() wants the upper left one.
    window_->move(pantrel::flipped(QRectF(origin, size), screenFlipHeight()).topLeft().toPoint());
}

void PopoverController::hide() {
    if (window_) window_->close();
}

// The live content cannot be masked while it animates: its picture grows in a masked layer over
// the panel, then the content shows again.
void PopoverController::reveal(double anchorX) {
    QWidget& content = *window_->content();
    const QSizeF size = content.size();
    // Owned by the window as its child, and normally deleted earlier by the completion below.
    auto* overlay = new LayerOverlay(window_.get());
    auto picture = platform::Layer::create();
    auto mask = platform::Layer::create();
    platform::Transaction::withoutImplicitAnimation([&] {
        picture->contents = snapshotOf(content);
        picture->setValue("bounds", QRectF(QPointF(), size));
        picture->setValue("position", QPointF(size.width() / 2, size.height() / 2));
        QPainterPath full;
        full.addRect(QRectF(QPointF(), size));
        mask->setValue("path", full);
        // Anchor and position name the same point of the bounds, so the mask stays in place while
        // it scales about that point. With width 300 and anchorX 0.25 both lie at x 75, at the
        // full height.
        mask->anchorPoint = {anchorX, 1.0};
        mask->setValue("bounds", QRectF(QPointF(), size));
        mask->setValue("position", QPointF(anchorX * size.width(), size.height()));
        picture->setMask(mask);
        overlay->root()->addSublayer(picture);
    });
    // Hidden only once the picture has been taken; the overlay stands in for it until the
    // completion.
    content.hide();
    // The completion can run after show() has replaced the window or the controller is gone, so
    // both widgets are held by pointers that turn null on deletion.
    QPointer<QWidget> shownContent(&content);
    QPointer<LayerOverlay> ownOverlay(overlay);
    platform::Transaction::write(
        [&] {
            for (auto& [key, animation] : revealAnimations(size)) mask->add(std::move(animation), key);
        },
        [shownContent, ownOverlay] {
            // A main-queue block: nothing of the overlay's own is running.
            delete ownOverlay.data();
            if (shownContent) shownContent->show();
        });
    overlay->reconsider();
    overlay->show();
}

}  // namespace facetta
