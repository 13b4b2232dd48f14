/*
 * Shows a tooltip beside the leading part of a menu view while the pointer is over that part and
 * shouldShow is set. Show, move, resize and mouse events update the hover flag, showOrHide picks a
 * direction, and animate runs it on a layer tree that is never on screen itself: paintEvent
 * samples the layers and paints box, text and mask by hand. Layer geometry is y up and widget
 * geometry y down, so values are flipped on the way in and out. Once an animation is over, rest
 * hands the text back to the live field.
 */
#include "facetta/ApplicationMenuTooltipView.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include "facetta/LayerOverlay.h"
#include "facetta/Palette.h"
#include "facetta/TooltipGeometry.h"
#include "pantrel/FontService.h"
#include "pantrel/Geometry.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/animation/Transaction.h"
#include "platform/error/Fatal.h"

namespace facetta {
namespace {

constexpr double kDuration = 0.2;

platform::Animation eased(const char* keyPath, platform::AnimationValue from, platform::AnimationValue to) {
    auto animation = platform::Animation::basic(keyPath, std::move(from), std::move(to), kDuration);
    animation.timingFunction = platform::TimingFunction::easeInEaseOut();
    return animation;
}

}  // namespace

// host_ is given root_ and two callbacks, one that repaints this view and one that tells whether
// it is visible, so root_ has to exist before host_ is built.
ApplicationMenuTooltipView::ApplicationMenuTooltipView(Construction construction, QWidget* parent)
    : CustomContentView(construction, parent),
      root_(platform::Layer::create()),
      textLayer_(platform::Layer::create()),
      host_(root_, [this] { update(); }, this, [this] { return isVisible(); }) {
    root_->anchorPoint = {0, 0};
    root_->addSublayer(textLayer_);
}

// The outlets box and leadingShift are required and checked here; tooltipField is optional, and
// its uses below test for it.
void ApplicationMenuTooltipView::customInit() {
    CustomContentView::customInit();
    if (!box) platform::fatal("ApplicationMenuTooltipView: outlet box is not connected");
    if (!leadingShift) platform::fatal("ApplicationMenuTooltipView: outlet leadingShift is not connected");
    // The pointer is followed over the leading part of the view itself, whatever lies above it.
    contentView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
}

void ApplicationMenuTooltipView::showEvent(QShowEvent* event) {
    CustomContentView::showEvent(event);
    // Font and colour are set on the first showing only; the hover state is worked out on each
    // one.
    if (!shown_) {
        shown_ = true;
        if (tooltipField) {
            QPalette palette = tooltipField->palette();
            palette.setColor(QPalette::WindowText, Palette::regularTextColor());
            tooltipField->setPalette(palette);
            tooltipField->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                                             pantrel::FontService::Style::regular, 14));
        }
    }
    updateTrackingAreas();
}

void ApplicationMenuTooltipView::moveEvent(QMoveEvent* event) {
    CustomContentView::moveEvent(event);
    if (isVisible()) updateTrackingAreas();
}

void ApplicationMenuTooltipView::resizeEvent(QResizeEvent* event) {
    CustomContentView::resizeEvent(event);
    // The layer has to follow the widget at once; an animated change of bounds would lag behind
    // the new size.
    platform::Transaction::withoutImplicitAnimation([this] { root_->setValue("bounds", QRectF(rect())); });
    if (isVisible()) updateTrackingAreas();
}

QRectF ApplicationMenuTooltipView::leadingPart() const {
    if (!leadingShift) platform::fatal("ApplicationMenuTooltipView: outlet leadingShift is not connected");
    return tooltipLeadingPart(QRectF(rect()), leadingShift->constant(),
                              pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded());
}

bool ApplicationMenuTooltipView::pointerInLeadingPart(const QPointF& point) const {
    // The leading part is y up; the point is the widget's.
    return pantrel::flipped(leadingPart(), height()).contains(point);
}

// Brings the box in line with isHovered_ and shouldShow. Showing needs both and makes the box
// visible before the animation, since paintEvent draws nothing without it; hiding keeps the box
// visible until the animation is over.
void ApplicationMenuTooltipView::showOrHide() {
    if (isHovered_ && shouldShow) {
        box->show();
        showTooltip({});
    } else {
        // A hide cut short by the pointer's return ends too: the box stays for the new showing.
        QPointer<ApplicationMenuTooltipView> self(this);
        // The condition is tested again when the hide completes, since the pointer may have come
        // back meanwhile. The QPointer covers a view destroyed before then.
        hideTooltip([self] {
            if (self && !(self->isHovered_ && self->shouldShow)) self->hideBox();
        });
    }
}

// Asks for the cursor's position instead of waiting for an event: when the view appears, moves or
// changes size under a resting pointer, no mouse move need arrive. A hidden view counts as not
// hovered.
void ApplicationMenuTooltipView::updateTrackingAreas() {
    isHovered_ = isVisible() && pointerInLeadingPart(mapFromGlobal(QCursor::pos()));
    showOrHide();
}

void ApplicationMenuTooltipView::mouseEntered() {
    isHovered_ = true;
    showOrHide();
}

void ApplicationMenuTooltipView::mouseExited() {
    isHovered_ = false;
    showOrHide();
}

void ApplicationMenuTooltipView::mouseMoveEvent(QMouseEvent* event) {
    CustomContentView::mouseMoveEvent(event);
    const bool inside = pointerInLeadingPart(event->position());
    // Acts on crossings of the border only, so moving about inside the leading part does not
    // restart the animation.
    if (inside && !isHovered_) mouseEntered();
    if (!inside && isHovered_) mouseExited();
}

void ApplicationMenuTooltipView::leaveEvent(QEvent* event) {
    CustomContentView::leaveEvent(event);
    // The pointer can leave the widget straight from the leading part, with no move event outside
    // it.
    if (isHovered_) mouseExited();
}

void ApplicationMenuTooltipView::hideBox() {
    if (!box) platform::fatal("ApplicationMenuTooltipView: outlet box is not connected");
    box->hide();
    update();
}

void ApplicationMenuTooltipView::showTooltip(std::function<void()> completion) { animate(true, std::move(completion)); }

void ApplicationMenuTooltipView::hideTooltip(std::function<void()> completion) {
    animate(false, std::move(completion));
}

// Runs one transition, showing or hiding, as three animations of equal length: the mask's path,
// and the opacity and scale of a picture of the text. The end state is written to the mask first
// and the animation is laid over it. Completion runs after rest, and runs even if the view is gone
// by then.
void ApplicationMenuTooltipView::animate(bool showing, std::function<void()> completion) {
    if (!box) platform::fatal("ApplicationMenuTooltipView: outlet box is not connected");
    if (!root_->mask()) root_->setMask(platform::Layer::create());
    const auto& mask = root_->mask();
    const TooltipShapes shapes = tooltipShapes(QRectF(rect()), leadingShift ? leadingShift->constant() : 0,
                                               pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded());
    // Showing goes from the collapsed shape to the full one, and hiding takes the same two shapes
    // in reverse.
    const QPainterPath& from = showing ? shapes.collapsed : shapes.full;
    const QPainterPath& to = showing ? shapes.full : shapes.collapsed;
    mask->setValue("path", to);
    // Tells rest whether the field is to be visible at the end; a later call overwrites it, so the
    // newest direction wins.
    restingFull_ = showing;

    // The live text cannot be scaled: its snapshot fades and grows in its stead.
    if (tooltipField) {
        const QImage snapshot = snapshotOf(*tooltipField);
        // The field may sit several parents deep, so its position is mapped into this view's
        // coordinates.
        const QRectF frame(tooltipField->parentWidget()->mapTo(this, tooltipField->pos()), tooltipField->size());
        // Hidden once its picture is taken, or the live text would show beneath the moving copy.
        // rest makes it visible again after a showing.
        tooltipField->hide();
        platform::Transaction::withoutImplicitAnimation([&] {
            textLayer_->contents = snapshot;
            textLayer_->setValue("bounds", QRectF(QPointF(), frame.size()));
            // The position is the centre, y up: in a view 100 high, a field centred 30 from the
            // top goes to 70. paintEvent turns it back the same way.
            textLayer_->setValue("position", QPointF(frame.center().x(), height() - frame.center().y()));
        });
    }
    QPointer<ApplicationMenuTooltipView> self(this);
    platform::Transaction::write(
        [&] {
            boxFill_ = showing ? Palette::menuTooltipColor() : QColor(Qt::transparent);
            mask->add(eased("path", from, to), "pathAnimation");
            if (tooltipField) {
                textLayer_->add(eased("opacity", showing ? 0.0 : 1.0, showing ? 1.0 : 0.0), "opacity");
                textLayer_->add(eased("transform.scale.xy", showing ? 0.5 : 1.0, showing ? 1.0 : 0.5), "scale");
            }
        },
        [self, completion = std::move(completion)] {
            // rest comes first, so the field's visibility is settled before the completion hides
            // the box.
            if (self) self->rest();
            if (completion) completion();
        });
    // The mask is no sublayer: its animation alone would not start the frames.
    host_.reconsider();
    update();
}

void ApplicationMenuTooltipView::rest() {
    // If layers are still moving, a newer transition has taken over, and its own completion will
    // settle the field.
    if (root_->isAnimating()) return;
    if (tooltipField) tooltipField->setVisible(restingFull_);
    update();
}

// Composes the frame on a transparent canvas first. The masking step erases whatever lies outside
// the shape, and done directly on the widget it would also erase what is already painted behind
// the view.
void ApplicationMenuTooltipView::paintEvent(QPaintEvent*) {
    if (!box || !box->isVisibleTo(this)) return;
    // One time stamp serves text and mask, so both are sampled at the same instant of the
    // animation.
    const double now = platform::mediaTime();
    const qreal ratio = devicePixelRatioF();
    // The canvas has device pixels, yet is painted in widget units: a view of 200 × 50 at ratio 2
    // gets 400 × 100 pixels.
    QImage canvas((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(QRectF(box->parentWidget()->mapTo(this, box->pos()), box->size()), boxFill_);
        // The picture is drawn during an animation only; at rest the live field paints itself.
        if (tooltipField && textLayer_->isAnimating(now)) {
            const auto text = textLayer_->presentation(now);
            const QPointF centre(text.position.x(), height() - text.position.y());
            painter.save();
            painter.setOpacity(text.opacity);
            // With the origin moved to the centre and the image drawn from minus half its size,
            // the scale grows the text from its middle and not from a corner.
            painter.translate(centre);
            painter.scale(text.transform.scaleX, text.transform.scaleY);
            painter.drawImage(QPointF(-text.bounds.width() / 2, -text.bounds.height() / 2), textLayer_->contents);
            painter.restore();
        }
        if (const auto& mask = root_->mask()) {
            // An antialiased clip: the shape's coverage, laid over every pixel, keeps only what
            // lies inside it.
            QImage coverage(canvas.size(), QImage::Format_ARGB32_Premultiplied);
            coverage.setDevicePixelRatio(ratio);
            coverage.fill(Qt::transparent);
            {
                QPainter shape(&coverage);
                shape.setRenderHint(QPainter::Antialiasing);
                // Only the alpha of this fill matters to the composition below; the black itself
                // never shows.
                shape.fillPath(pantrel::flipped(mask->presentation(now).path, height()), Qt::black);
            }
            // DestinationIn multiplies the canvas by the coverage's alpha: a pixel half inside the
            // shape keeps half its opacity, one outside becomes transparent.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.drawImage(QPointF(), coverage);
        }
    }
    QPainter(this).drawImage(QPointF(), canvas);
}

}  // namespace facetta
