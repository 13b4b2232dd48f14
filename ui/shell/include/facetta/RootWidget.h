#pragma once

#include <QRectF>
#include <memory>
#include <optional>

#include "facetta/ControllerWidget.h"
#include "facetta/RootViewController.h"

class QGraphicsOpacityEffect;
class QStackedLayout;

namespace platform {
class AnimatedValue;
}

namespace facetta {

class GradientView;
class RoundedPulsView;

// The main window's content: the blue ground, and over it a centred container showing one page at
// a time (the loading page with its pulse, the sign-in steps or the main screen). It owns the two
// screens' widgets, loaded when it takes its controller, and calls their appearance hooks as they
// come and go.
class RootWidget : public ControllerWidget, public RootView {
public:
    explicit RootWidget(QWidget* parent = nullptr);
    ~RootWidget() override;

    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // RootView
    void present(std::optional<ApplicationScreen> screen) override;
    void setPresentedAlpha(double alpha) override;
    void animatePresentedAlpha(double alpha, double duration, platform::TimingFunction curve,
                               std::function<void()> completion) override;
    void setPulseAnimating(bool animating) override;
    std::optional<QSizeF> windowContentSize() const override;
    void resizeWindow(const QSizeF& size, double duration) override;
    void setContainerSize(const QSizeF& size) override;
    void makeFirstResponder(ApplicationScreen screen) override;
    void finishAnimations() override;

    QWidget& container() const { return *container_; }
    RoundedPulsView& pulseView() const { return *pulseView_; }
    // The page shown now; none between a fade out and the next fade in.
    std::optional<ApplicationScreen> presentedScreen() const { return presented_; }
    QWidget* page(ApplicationScreen screen) const;
    // The shown page's opacity at this moment of the fade.
    double presentedAlpha() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContainer();
    void applyFrameProgress(double progress);
    std::shared_ptr<pantrel::ViewController> controllerOf(ApplicationScreen screen) const;

    GradientView* backgroundView_;
    QWidget* container_;
    QStackedLayout* stack_;
    QWidget* blankPage_;
    QWidget* loadingView_;
    RoundedPulsView* pulseView_;
    QWidget* authorizationPage_ = nullptr;
    QWidget* mainScreenPage_ = nullptr;
    QGraphicsOpacityEffect* opacity_;
    std::unique_ptr<platform::AnimatedValue> alpha_;
    std::unique_ptr<platform::AnimatedValue> frameProgress_;
    QRectF frameFrom_;
    QRectF frameTo_;
    std::optional<QSizeF> containerSize_;
    std::optional<ApplicationScreen> presented_;
    std::weak_ptr<RootViewController> controller_;
    pantrel::ViewLifetime<RootView> lifetime_{*this};
};

}  // namespace facetta
