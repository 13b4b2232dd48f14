/*
 * Forms the content of the main window: a gradient under a stack of blank, loading, authorization
 * and main pages, moved on RootViewController's orders. Two animated values carry the motion:
 * alpha_ drives the container's opacity effect, and frameProgress_ blends the window's geometry
 * from frameFrom_ to frameTo_. containerSize_ decides whether the container is centred at a fixed
 * size or fills the widget. bind() adds the two controller pages, and present() along with show
 * and hide events tells their controllers when they appear and disappear.
 */
#include "facetta/RootWidget.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <string>

#include "facetta/ApplicationScreenViewController.h"
#include "facetta/AuthorizationTabViewController.h"
#include "facetta/ContentRegistry.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/GradientViews.h"
#include "facetta/Palette.h"
#include "facetta/RootGeometry.h"
#include "facetta/RoundedPulsView.h"
#include "pantrel/Geometry.h"
#include "platform/animation/LayerHost.h"

namespace facetta {
namespace {

constexpr int kRootPulseSide = 100;

// The constant exists for its initializer, which registers the factory that builds this widget for
// the root controller's type name.
const bool kRootContentRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(RootViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<RootWidget>(); });
    return true;
}();

// The window's screen's available area, in y-down screen coordinates; empty without a screen.
QRectF rootAvailableArea(const QWidget& window) {
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? QRectF(screen->availableGeometry()) : QRectF();
}

}  // namespace

RootWidget::RootWidget(QWidget* parent) : ControllerWidget(parent) {
    resize(RootViewController::defaultSize.toSize());
    // A click that no child takes moves the keyboard focus here, out of a page's field.
    setFocusPolicy(Qt::ClickFocus);
    backgroundView_ = new GradientView(this);
    backgroundView_->angle = -90;
    backgroundView_->cornerRadius = 6;
    backgroundView_->start = Palette::applicationBackgroundStartColor();
    backgroundView_->end = Palette::applicationBackgroundEndColor();

    container_ = new QWidget(this);
    stack_ = new QStackedLayout(container_);
    stack_->setContentsMargins(0, 0, 0, 0);
    blankPage_ = new QWidget(container_);
    // Added first, so it is the stack's current page until a screen is presented.
    stack_->addWidget(blankPage_);
    loadingView_ = new QWidget(container_);
    auto* loadingLayout = new QVBoxLayout(loadingView_);
    pulseView_ = new RoundedPulsView(loadingView_);
    pulseView_->setFixedSize(kRootPulseSide, kRootPulseSide);
    loadingLayout->addWidget(pulseView_, 0, Qt::AlignCenter);
    stack_->addWidget(loadingView_);

    // Off while the page is opaque: an enabled effect repaints the whole page for any change in
    // it, such as each frame of a small pulse.
    opacity_ = new QGraphicsOpacityEffect(container_);
    opacity_->setOpacity(1);
    opacity_->setEnabled(false);
    container_->setGraphicsEffect(opacity_);
    alpha_ = std::make_unique<platform::AnimatedValue>(
        [effect = opacity_](double value) {
            effect->setOpacity(value);
            effect->setEnabled(value < 1);
        },
        1);
    // Starts at 1, as if finished; applyFrameProgress() ignores progress until resizeWindow() has
    // set a target frame.
    frameProgress_ = std::make_unique<platform::AnimatedValue>(
        [this](double progress) { applyFrameProgress(progress); }, 1);
    layoutContainer();
}

RootWidget::~RootWidget() = default;

void RootWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    ControllerWidget::bind(controller);
    const auto root = std::dynamic_pointer_cast<RootViewController>(controller);
    controller_ = root;
    // With another kind of controller the two pages are never made, and page() returns null for
    // them.
    if (!root) return;
    authorizationPage_ = loadView(root->authorizationInitialController()).release();
    // loadView() gave up ownership through release(), so the container becomes the owner.
    authorizationPage_->setParent(container_);
    stack_->addWidget(authorizationPage_);
    mainScreenPage_ = loadView(root->mainScreenViewController()).release();
    mainScreenPage_->setParent(container_);
    stack_->addWidget(mainScreenPage_);
    stack_->setCurrentWidget(blankPage_);
    // Handed over last, so that the controller cannot reach this widget before both pages are in
    // the stack.
    root->setView(lifetime_.view());
}

QWidget* RootWidget::page(ApplicationScreen screen) const {
    switch (screen) {
        case ApplicationScreen::mainScreen:
            return mainScreenPage_;
        case ApplicationScreen::authorization:
            return authorizationPage_;
        case ApplicationScreen::loading:
            return loadingView_;
    }
    return nullptr;
}

std::shared_ptr<pantrel::ViewController> RootWidget::controllerOf(ApplicationScreen screen) const {
    const auto root = controller_.lock();
    if (!root) return nullptr;
    switch (screen) {
        case ApplicationScreen::mainScreen:
            return root->mainScreenViewController();
        case ApplicationScreen::authorization:
            return root->authorizationInitialController();
        case ApplicationScreen::loading:
            return nullptr;
    }
    return nullptr;
}

// A page appears when it is shown in a visible root, or when the root is shown with it; in a
// hidden window it only becomes current.
void RootWidget::present(std::optional<ApplicationScreen> screen) {
    // Presenting the same screen again must not repeat the appearance calls.
    if (screen == presented_) return;
    const bool visible = isVisible();
    const auto leaving = visible && presented_ ? controllerOf(*presented_) : nullptr;
    const auto coming = visible && screen ? controllerOf(*screen) : nullptr;
    QWidget* shown = screen ? page(*screen) : blankPage_;
    // A page that bind() has not made falls back to the blank one, while presented_ still records
    // the requested screen.
    if (shown == nullptr) shown = blankPage_;
    if (leaving) leaving->viewWillDisappear();
    // The "will" calls come before the swap and the "did" calls after it, with the leaving
    // controller told first each time.
    if (coming) coming->viewWillAppear();
    presented_ = screen;
    stack_->setCurrentWidget(shown);
    if (leaving) leaving->viewDidDisappear();
    if (coming) coming->viewDidAppear();
}

void RootWidget::showEvent(QShowEvent* event) {
    ControllerWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window, and do
    // not count as the page appearing. With no screen presented there is no one to tell.
    if (event->spontaneous() || !presented_) return;
    if (const auto shown = controllerOf(*presented_)) {
        shown->viewWillAppear();
        shown->viewDidAppear();
    }
}

void RootWidget::hideEvent(QHideEvent* event) {
    ControllerWidget::hideEvent(event);
    // Mirrors showEvent(), so that appearance and disappearance calls stay paired.
    if (event->spontaneous() || !presented_) return;
    if (const auto shown = controllerOf(*presented_)) {
        shown->viewWillDisappear();
        shown->viewDidDisappear();
    }
}

void RootWidget::setPresentedAlpha(double alpha) { alpha_->set(alpha); }

void RootWidget::animatePresentedAlpha(double alpha, double duration, platform::TimingFunction curve,
                                       std::function<void()> completion) {
    alpha_->animate(alpha, duration, curve, std::move(completion));
}

double RootWidget::presentedAlpha() const { return alpha_->value(); }

void RootWidget::setPulseAnimating(bool animating) {
    if (animating) {
        pulseView_->animate();
    } else {
        pulseView_->stop();
    }
}

std::optional<QSizeF> RootWidget::windowContentSize() const {
    // A widget that is its own window sits in no outer frame; the empty answer makes the
    // controller skip the resize.
    if (window() == this) return std::nullopt;
    return QSizeF(window()->size());
}

void RootWidget::resizeWindow(const QSizeF& size, double duration) {
    QWidget* frameWindow = window();
    if (frameWindow == this) return;
    // Without a fixed size the container fills the root and follows the window on each frame,
    // until setContainerSize() fixes it again.
    containerSize_.reset();
    layoutContainer();
    // Window placement is y up, flipped within the available area, which so maps onto itself.
    const QRectF available = rootAvailableArea(*frameWindow);
    const qreal flip = pantrel::flipHeight(available);
    // Read from the window as it stands, so a resize that follows an interrupted one starts from
    // where the window is now.
    frameFrom_ = QRectF(frameWindow->geometry());
    // rootTargetFrame() works y-up and Qt's geometry is y-down, so the frame is flipped on the way
    // in and the result flipped back.
    frameTo_ = pantrel::flipped(rootTargetFrame(pantrel::flipped(frameFrom_, flip), size, available), flip);
    // Both frames must be set before this, since a change of progress places the window between
    // them. At 0 it stays where it is.
    frameProgress_->set(0);
    if (duration > 0) {
        frameProgress_->animate(1, duration, platform::TimingFunction::easeInEaseOut());
    } else {
        // The duration is 0 when the size does not change; the target is then applied in one step.
        frameProgress_->set(1);
    }
}

void RootWidget::applyFrameProgress(double progress) {
    QWidget* frameWindow = window();
    if (frameWindow == this || frameTo_.isNull()) return;
    // The easing is already in progress, so the blend is linear: at 0.5, x going from 100 to 40
    // gives 70 and a width from 600 to 720 gives 660.
    const auto between = [progress](qreal from, qreal to) { return from + (to - from) * progress; };
    const QRectF frame(between(frameFrom_.x(), frameTo_.x()), between(frameFrom_.y(), frameTo_.y()),
                       between(frameFrom_.width(), frameTo_.width()),
                       between(frameFrom_.height(), frameTo_.height()));
    frameWindow->setGeometry(frame.toRect());
}

void RootWidget::setContainerSize(const QSizeF& size) {
    containerSize_ = size;
    layoutContainer();
}

void RootWidget::makeFirstResponder(ApplicationScreen screen) {
    // The loading page has no field to type in, so the root takes the focus for it. A missing page
    // leaves the focus alone.
    QWidget* target = screen == ApplicationScreen::loading ? this : page(screen);
    if (target != nullptr) target->setFocus(Qt::OtherFocusReason);
}

void RootWidget::finishAnimations() {
    // Setting each value to its own target jumps to the end, so an interrupted fade or resize does
    // not stop halfway.
    alpha_->set(alpha_->target());
    frameProgress_->set(frameProgress_->target());
}

void RootWidget::resizeEvent(QResizeEvent* event) {
    ControllerWidget::resizeEvent(event);
    // Needed on each size change: a filling container must grow along, and a fixed one must be
    // centred anew.
    layoutContainer();
}

// A fixed container sits in the middle; without a size of its own (while the window changes size)
// it fills the root.
void RootWidget::layoutContainer() {
    backgroundView_->setGeometry(rect());
    if (!containerSize_) {
        container_->setGeometry(rect());
        return;
    }
    const QSize size = containerSize_->toSize();
    // A width of 1000 and a container of 800 leave 100 on each side. A container larger than the
    // root gets a negative offset and overhangs both sides equally.
    container_->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                            size.height());
}

}  // namespace facetta
