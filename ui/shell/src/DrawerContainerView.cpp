/*
 * Holds the drawer's content over a bordered background and fades from one content widget to the
 * next. setContent fades the current widget out, and showNew then puts the next one in place and
 * fades it in; with nothing on show the first half is skipped. Each setContent raises a generation
 * number, and the fades' completions compare it so that an overtaken change does nothing more.
 */
#include "facetta/DrawerContainerView.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>

#include "facetta/Palette.h"
#include "platform/animation/LayerHost.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

// A pen one unit wide is centred on its path, so half a unit of inset keeps the stroke inside.
// Bounds of 100 by 50 give a rectangle of 99 by 49 starting at 0.5, 0.5.
QRectF drawerBorderRect(const QRectF& bounds) { return bounds.adjusted(0.5, 0.5, -0.5, -0.5); }

DrawerBorderView::DrawerBorderView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DrawerBorderView::paintEvent(QPaintEvent*) {
    if (width() < 1) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::regularBorderColor(), 1));
    painter.setBrush(Palette::regularBlockColor());
    painter.drawRoundedRect(drawerBorderRect(QRectF(rect())), cornerRadius, cornerRadius);
}

DrawerContainerView::DrawerContainerView(QWidget* parent)
    : QWidget(parent), border_(new DrawerBorderView(this)) {
    // Keeps the background beneath any content that is added later.
    border_->lower();
}

DrawerContainerView::~DrawerContainerView() = default;

void DrawerContainerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    border_->setGeometry(rect());
    // Only the height follows; the width stays as showNew set it.
    if (contentView_) contentView_->resize(contentView_->width(), height());
}

// The opacity lives on an effect only while the fade runs: a widget under an effect is painted
// through an offscreen pass on every frame.
void DrawerContainerView::fade(QWidget& view, double from, double to, std::function<void()> completion) {
    auto* effect = new QGraphicsOpacityEffect(&view);
    effect->setOpacity(from);
    // QWidget deletes the effect it had before, so an earlier fade's target may vanish while its
    // animation still runs. The guarded pointer turns such late values into nothing.
    view.setGraphicsEffect(effect);
    QPointer<QGraphicsOpacityEffect> guarded(effect);
    fade_ = std::make_unique<platform::AnimatedValue>(
        [guarded](double value) {
            if (guarded) guarded->setOpacity(value);
        },
        from);
    fade_->animate(to, kFadeDuration, platform::TimingFunction::standard(), std::move(completion));
}

void DrawerContainerView::setContent(QWidget* view, std::function<void()> completion) {
    platform::requireMainThread("DrawerContainerView.setContent");
    const unsigned generation = ++generation_;
    QPointer<DrawerContainerView> self(this);
    QPointer<QWidget> next(view);
    QPointer<QWidget> current = contentView_;
    if (!current) {
        showNew(view, std::move(completion));
        return;
    }
    fade(*current, 1, 0, [self, generation, current, next, completion = std::move(completion)]() mutable {
        // A newer setContent has taken over, so this change must neither hide the widget nor show
        // its own, and its completion is dropped.
        if (!self || self->generation_ != generation) return;
        if (current) {
            current->hide();
            current->setGraphicsEffect(nullptr);
        }
        // If the next widget was destroyed during the fade, the pointer is null and showNew just
        // leaves the container empty.
        self->showNew(next, std::move(completion));
    });
}

void DrawerContainerView::showNew(QWidget* view, std::function<void()> completion) {
    contentView_ = view;
    if (view == nullptr) {
        // Completions arrive on the main queue, never inside the call that started the change.
        platform::DispatchQueue::main()->async([completion = std::move(completion)] {
            if (completion) completion();
        });
        return;
    }
    if (view->parentWidget() != this) view->setParent(this);
    view->setGeometry(0, 0, width(), height());
    view->raise();
    view->show();
    const unsigned generation = generation_;
    QPointer<DrawerContainerView> self(this);
    QPointer<QWidget> shown(view);
    fade(*view, 0, 1, [self, generation, shown, completion = std::move(completion)] {
        // The effect comes off before the completion runs, so the caller finds the widget painted
        // directly again.
        if (shown && self && self->generation_ == generation) shown->setGraphicsEffect(nullptr);
        if (completion && self && self->generation_ == generation) completion();
    });
}

}  // namespace facetta
