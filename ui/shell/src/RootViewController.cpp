/*
 * Moves the main window between the loading, authorization and main screens as chains of steps.
 * The select methods meet in transition(), which cuts off whatever is running and then links
 * resizeWindow(), fadeOut() and fadeIn(), each starting the next when it ends. guarded() ties a
 * step to the current generation_, so the steps of an overtaken transition do nothing. The view is
 * held weakly; without it the chain still advances through the main queue. view() requires the
 * main thread, and so do the methods that use it.
 */
#include "facetta/RootViewController.h"

#include <utility>

#include "facetta/ApplicationScreenViewController.h"
#include "facetta/AuthorizationTabViewController.h"
#include "facetta/RootGeometry.h"
#include "facetta/Storyboard.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

std::shared_ptr<RootViewController> RootViewController::create() {
    return std::make_shared<RootViewController>(Private{});
}

RootViewController::RootViewController(Private)
    : authorizationInitialController_(initial<AuthorizationTabViewController>(Storyboard::authorization)),
      mainScreenViewController_(initial<ApplicationScreenViewController>(Storyboard::applicationScreen)) {}

RootViewController::~RootViewController() = default;

std::shared_ptr<RootView> RootViewController::view() const {
    platform::requireMainThread("RootViewController");
    return view_.lock();
}

void RootViewController::setAnalyticsManager(std::weak_ptr<UIAnalitycsManagement> manager) {
    analyticsManager_ = manager;
    mainScreenViewController_->setAnalyticsManager(manager);
    authorizationInitialController_->setAnalyticsManager(std::move(manager));
}

void RootViewController::setConditionManager(std::shared_ptr<ApplicationScreenConditionable> manager) {
    conditionManager_ = manager;
    mainScreenViewController_->setConditionManager(std::move(manager));
}

void RootViewController::viewDidLoad() {
    auto shown = view();
    if (!shown) return;
    // The first screen is put up directly, without a transition.
    shown->setContainerSize(defaultSize);
    shown->present(ApplicationScreen::loading);
    shown->setPulseAnimating(true);
}

void RootViewController::selectAuthorizationStory() {
    // Coming from the main screen is a sign-out: the password typed for that account, and the
    // e-mail unless it is to be remembered, must not wait in the form for the next person.
    if (presentedScreen_ == ApplicationScreen::mainScreen) authorizationInitialController_->forgetCredentials();
    // Chosen before the screen, so that the right tab is in place when the page fades in. If
    // authorization is already presented, this is the only change.
    authorizationInitialController_->select(TabItemIdentifier::signIn);
    select(ApplicationScreen::authorization);
}

void RootViewController::selectOnboardingStory() {
    authorizationInitialController_->select(TabItemIdentifier::onboarding);
    select(ApplicationScreen::authorization);
}

void RootViewController::selectApplicationStory() { select(ApplicationScreen::mainScreen); }

void RootViewController::selectLoadingScreen() { select(ApplicationScreen::loading); }

void RootViewController::select(ApplicationScreen screen) {
    // Needs the old screen, so it runs before the assignment. presentedScreen_ then names the
    // target from the start, and a selection made while steps are still pending counts as leaving
    // that target.
    transition(presentedScreen_, screen);
    presentedScreen_ = screen;
}

void RootViewController::transition(ApplicationScreen from, ApplicationScreen to) {
    // Selecting the current target again also leaves a running transition towards it undisturbed.
    if (from == to) return;
    endRunningTransition();
    setPulseAnimating(true);
    const QSizeF size = to == ApplicationScreen::mainScreen ? mainScreenSize : defaultSize;
    switch (from) {
        case ApplicationScreen::loading:
            // Leaving loading: resize first, hold the pulse for kLoadingDelay, then stop it, swap
            // the pages by fading and give the new page the focus.
            resizeWindow(size, guarded([this, to] {
                             after(kLoadingDelay, [this, to] {
                                 setPulseAnimating(false);
                                 fadeOut(guarded([this, to] {
                                     fadeIn(to, guarded([this, to] { makeFirstResponder(to); }));
                                 }));
                             });
                         }));
            break;
        case ApplicationScreen::authorization: {
            // The loading screen stands for the root widget itself here, which takes the keyboard
            // focus away from the page about to fade out.
            makeFirstResponder(ApplicationScreen::loading);
            const Step fades = guarded([this, to] { fadeOut(guarded([this, to] { fadeIn(to, {}); })); });
            // An earlier transition cut short may have left the window at another size.
            const auto current = view() ? view()->windowContentSize() : std::nullopt;
            // Without a known window size, or with the right one already, the fades start at once.
            if (current && *current != size) {
                resizeWindow(size, fades);
            } else {
                fades();
            }
            break;
        }
        case ApplicationScreen::mainScreen:
            makeFirstResponder(ApplicationScreen::loading);
            fadeOut(guarded([this, to, size] {
                // The loading page covers the change of size, so neither the main screen nor the
                // next page is seen while the window resizes.
                fadeIn(ApplicationScreen::loading, guarded([this, to, size] {
                           setPulseAnimating(true);
                           resizeWindow(size, guarded([this, to] {
                                            fadeOut(guarded([this, to] {
                                                fadeIn(to, guarded([this, to] {
                                                           makeFirstResponder(to);
                                                           setPulseAnimating(false);
                                                       }));
                                            }));
                                        }));
                       }));
            }));
            break;
    }
}

// Selections are not queued: a new one ends what runs at its end values, and what the earlier
// transition still had pending finds its generation gone.
void RootViewController::endRunningTransition() {
    // Raised before the animations are ended, so that a completion fired by ending them is already
    // out of date.
    ++generation_;
    auto shown = view();
    if (!shown) return;
    shown->finishAnimations();
    // A size is pending only while a resize waits for its closing step. That step is now dead, so
    // the container gets its final size here instead of staying stretched to the window.
    if (const auto size = std::exchange(pendingContainerSize_, std::nullopt)) shown->setContainerSize(*size);
}

RootViewController::Step RootViewController::guarded(Step step) {
    // The generation is taken when the step is wrapped, not when it runs. Steps wrapped inside a
    // running step get the same number, so a whole chain expires together.
    return [weak = weak_from_this(), generation = generation_, step = std::move(step)] {
        const auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        // The locked reference keeps the controller alive during the call, which is why the steps
        // may capture a plain this.
        if (step) step();
    };
}

void RootViewController::after(double seconds, Step step) {
    platform::DispatchQueue::main()->asyncAfter(platform::dispatchDuration(seconds),
                                                guarded(std::move(step)));
}

void RootViewController::resizeWindow(QSizeF size, Step then) {
    auto shown = view();
    const auto current = shown ? shown->windowContentSize() : std::nullopt;
    if (!current) {
        // Nothing to resize, but the chain must go on; queueing the step keeps it asynchronous, as
        // in the normal case.
        platform::DispatchQueue::main()->async(std::move(then));
        return;
    }
    const double duration = rootResizeDuration(*current, size);
    pendingContainerSize_ = size;
    shown->resizeWindow(size, duration);
    // The wait equals the animation's duration. Afterwards the container is fixed at the new size
    // again, which the view had dropped so that it could follow the window.
    after(duration, [this, size, then = std::move(then)] {
        pendingContainerSize_.reset();
        if (auto resized = view()) resized->setContainerSize(size);
        then();
    });
}

void RootViewController::fadeOut(Step then) {
    animateAlpha(0, platform::TimingFunction::easeOut(), guarded([this, then = std::move(then)] {
                     if (auto shown = view()) {
                         // The blank page replaces the faded one while it is invisible, and only
                         // then does the alpha return to 1; the other order would flash the old
                         // page.
                         shown->present(std::nullopt);
                         shown->setPresentedAlpha(1);
                     }
                     if (then) then();
                 }));
}

void RootViewController::fadeIn(ApplicationScreen screen, Step then) {
    if (auto shown = view()) {
        shown->present(screen);
        // fadeOut() left the alpha at 1, so it is reset for the page to fade in from nothing.
        shown->setPresentedAlpha(0);
    }
    animateAlpha(1, platform::TimingFunction::easeIn(), std::move(then));
}

void RootViewController::animateAlpha(double alpha, platform::TimingFunction curve, Step then) {
    auto shown = view();
    if (!shown) {
        // No view means no animation to report its end, so the next step is queued directly.
        platform::DispatchQueue::main()->async(std::move(then));
        return;
    }
    shown->animatePresentedAlpha(alpha, kFadeDuration, curve, std::move(then));
}

void RootViewController::makeFirstResponder(ApplicationScreen screen) {
    if (auto shown = view()) shown->makeFirstResponder(screen);
}

void RootViewController::setPulseAnimating(bool animating) {
    if (auto shown = view()) shown->setPulseAnimating(animating);
}

}  // namespace facetta
