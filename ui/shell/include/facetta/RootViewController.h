#pragma once

#include <QSizeF>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "bedrune/Loggable.h"
#include "facetta/touchbar/TouchBar.h"
#include "pantrel/Controller.h"
#include "platform/animation/TimingFunction.h"
#include "platform/base/RawValueEnumeration.h"

namespace facetta {

class ApplicationScreenConditionable;
class ApplicationScreenViewController;
class AuthorizationTabViewController;
class RootView;
class UIAnalitycsManagement;

// The main window's content: the sign-in steps, the main screen, or a pulsing loading page, one at
// a time. Switching fades the shown page out and the next one in, and resizes the window when the
// wider main screen comes or goes, with the loading page shown meanwhile. Widget-free; main thread
// only.
class RootViewController : public pantrel::ViewController,
                           public touchbar::TouchBarDelegate,
                           public bedrune::Loggable<RootViewController>,
                           public std::enable_shared_from_this<RootViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "RootViewController";

    enum class ApplicationScreen { mainScreen, authorization, loading };

    // The content size of the sign-in steps and of the loading page, and of the main screen.
    static constexpr QSizeF defaultSize{370, 575};
    static constexpr QSizeF mainScreenSize{710, 575};
    // Leaving the loading page waits this long; each fade takes the other.
    static constexpr double kLoadingDelay = 2.0;
    static constexpr double kFadeDuration = 0.3;
    // The touch bar's product name, before what the shown screen offers.
    static constexpr std::string_view kAppNameItem = "appname";
    static constexpr std::string_view kProductName = "Tavrin";

    static std::shared_ptr<RootViewController> create();
    explicit RootViewController(Private);
    ~RootViewController() override;

    std::string_view typeName() const override { return kTypeName; }
    void setView(std::weak_ptr<RootView> view) { view_ = std::move(view); }

    const std::shared_ptr<AuthorizationTabViewController>& authorizationInitialController() const {
        return authorizationInitialController_;
    }
    const std::shared_ptr<ApplicationScreenViewController>& mainScreenViewController() const {
        return mainScreenViewController_;
    }
    ApplicationScreen presentedScreen() const { return presentedScreen_; }

    std::weak_ptr<UIAnalitycsManagement> analyticsManager() const { return analyticsManager_; }
    // Handed on to the main screen and to the sign-in container with each of its steps.
    void setAnalyticsManager(std::weak_ptr<UIAnalitycsManagement> manager);
    const std::shared_ptr<ApplicationScreenConditionable>& conditionManager() const {
        return conditionManager_;
    }
    // Handed on to the main screen.
    void setConditionManager(std::shared_ptr<ApplicationScreenConditionable> manager);

    void selectAuthorizationStory();
    void selectOnboardingStory();
    void selectApplicationStory();
    void selectLoadingScreen();

    void viewDidLoad() override;

    // Made once; the shown screen's items take the place of its other-items proxy.
    std::shared_ptr<touchbar::TouchBar> touchBar();
    std::shared_ptr<touchbar::TouchBarItem> makeItem(touchbar::TouchBar& bar,
                                                     const std::string& identifier) override;

private:
    using Step = std::function<void()>;

    std::shared_ptr<RootView> view() const;
    void select(ApplicationScreen screen);
    void transition(ApplicationScreen from, ApplicationScreen to);
    void endRunningTransition();
    // A step of the running transition: it does nothing once another transition has begun or this
    // controller is gone.
    Step guarded(Step step);
    void after(double seconds, Step step);
    void resizeWindow(QSizeF size, Step then);
    void fadeOut(Step then);
    void fadeIn(ApplicationScreen screen, Step then);
    void animateAlpha(double alpha, platform::TimingFunction curve, Step then);
    void makeFirstResponder(ApplicationScreen screen);
    void setPulseAnimating(bool animating);

    std::weak_ptr<RootView> view_;
    std::weak_ptr<UIAnalitycsManagement> analyticsManager_;
    std::shared_ptr<ApplicationScreenConditionable> conditionManager_;
    std::shared_ptr<AuthorizationTabViewController> authorizationInitialController_;
    std::shared_ptr<ApplicationScreenViewController> mainScreenViewController_;
    ApplicationScreen presentedScreen_ = ApplicationScreen::loading;
    // Each transition's number: a step of an earlier one finds it changed and stops.
    std::uint64_t generation_ = 0;
    // The container size a running resize sets when it ends.
    std::optional<QSizeF> pendingContainerSize_;
    std::shared_ptr<touchbar::TouchBar> touchBar_;
};

constexpr std::string_view rawValue(RootViewController::ApplicationScreen screen) {
    switch (screen) {
        case RootViewController::ApplicationScreen::mainScreen:
            return "mainScreen";
        case RootViewController::ApplicationScreen::authorization:
            return "authorization";
        case RootViewController::ApplicationScreen::loading:
            return "loading";
    }
    return {};
}

// What the root's widget does. Each animation calls its completion on the main queue when it
// ends, also when it was ended early.
class RootView {
public:
    using ApplicationScreen = RootViewController::ApplicationScreen;

    virtual ~RootView() = default;

    // That screen's page becomes the container's only shown page; none shows nothing.
    virtual void present(std::optional<ApplicationScreen> screen) = 0;
    // The shown page's opacity, at once or animated.
    virtual void setPresentedAlpha(double alpha) = 0;
    virtual void animatePresentedAlpha(double alpha, double duration, platform::TimingFunction curve,
                                       std::function<void()> completion) = 0;
    virtual void setPulseAnimating(bool animating) = 0;
    // The window's content size; none while the view is in no window.
    virtual std::optional<QSizeF> windowContentSize() const = 0;
    // The container loses its fixed size and the window's frame moves, over `duration` seconds, to
    // hold `size` as its content with its top edge and centre kept.
    virtual void resizeWindow(const QSizeF& size, double duration) = 0;
    virtual void setContainerSize(const QSizeF& size) = 0;
    // That screen's page takes the keyboard; for the loading page, the root itself.
    virtual void makeFirstResponder(ApplicationScreen screen) = 0;
    // Running fades and window moves jump to their end values.
    virtual void finishAnimations() = 0;
};

}  // namespace facetta

template <>
struct platform::RawValues<facetta::RootViewController::ApplicationScreen> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "ApplicationScreen";
    static constexpr std::array allCases{facetta::RootViewController::ApplicationScreen::mainScreen,
                                         facetta::RootViewController::ApplicationScreen::authorization,
                                         facetta::RootViewController::ApplicationScreen::loading};
};
