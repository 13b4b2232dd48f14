/*
 * Holds the steps of the signed-out story as tabs and stands between them and the program's
 * delegate. A step calls move, on the main thread, to go to another tab, and request to have an
 * action carried out, which reaches the delegate on a global queue. identifiers_ runs parallel to
 * the tabs, so a step's position in one is its index in the other. Steps have to be added before
 * viewDidLoad, which gives them their link back to the container.
 */
#include "facetta/AuthorizationTabViewController.h"

#include <algorithm>

#include "facetta/AuthorizationItemViewController.h"
#include "facetta/UIAnalitycsManagement.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/error/Fatal.h"

namespace facetta {

// Shared ownership matters: request and viewDidLoad use weak_from_this, which is empty for an
// object that no shared_ptr owns, and requests would then be dropped.
std::shared_ptr<AuthorizationTabViewController> AuthorizationTabViewController::create() {
    return std::shared_ptr<AuthorizationTabViewController>(new AuthorizationTabViewController);
}

void AuthorizationTabViewController::addStep(TabItemIdentifier identifier,
                                             std::shared_ptr<pantrel::ViewController> step) {
    identifiers_.push_back(identifier);
    addTab(std::move(step));
}

// Gives nullopt when nothing is selected (a negative index) or the index lies past the added
// steps.
std::optional<TabItemIdentifier> AuthorizationTabViewController::selectedStep() const {
    const int index = selectedTabViewItemIndex();
    if (index < 0 || index >= static_cast<int>(identifiers_.size())) return std::nullopt;
    return identifiers_[index];
}

// The lock is needed because request reads the delegate from a global queue while setDelegate may
// run on another thread.
std::weak_ptr<AuthorizationTabViewControllerDelegate> AuthorizationTabViewController::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void AuthorizationTabViewController::setDelegate(
    std::weak_ptr<AuthorizationTabViewControllerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// The manager is kept for move and passed to the tabs present now; a step added later does not
// receive it.
void AuthorizationTabViewController::setAnalyticsManager(std::weak_ptr<UIAnalitycsManagement> manager) {
    analyticsManager_ = manager;
    for (const auto& tab : tabs()) {
        if (auto item = std::dynamic_pointer_cast<AuthorizationItem>(tab)) item->setAnalyticsManager(manager);
    }
}

void AuthorizationTabViewController::forgetCredentials() {
    for (const auto& tab : tabs()) {
        if (auto form = std::dynamic_pointer_cast<AuthorizationItemViewController>(tab)) form->forgetCredentials();
    }
}

void AuthorizationTabViewController::startStory(bool shouldOnboard) {
    select(shouldOnboard ? TabItemIdentifier::onboarding : TabItemIdentifier::signIn);
}

// An identifier that was not added is treated as a programming error. If signIn and signUp were
// added in that order, signUp is found at offset 1 and tab 1 is selected.
void AuthorizationTabViewController::select(TabItemIdentifier identifier) {
    const auto found = std::find(identifiers_.begin(), identifiers_.end(), identifier);
    if (found == identifiers_.end()) {
        platform::fatal("AuthorizationTabViewController: no tab " + std::string(rawValue(identifier)));
    }
    select(static_cast<int>(found - identifiers_.begin()));
    touchBar_.reset();
    touchBarInvalidated();
}

// The action is copied and the container held weakly: a request in flight keeps nothing alive,
// and one whose container or program is gone is dropped without an answer.
void AuthorizationTabViewController::request(const AuthorizationItemAction& action,
                                             AuthorizationCompletion completion) {
    platform::DispatchQueue::global()->async(
        [weak = weak_from_this(), action, completion = std::move(completion)]() mutable {
            const auto container = weak.lock();
            if (!container) return;
            const auto delegate = container->delegate().lock();
            if (!delegate) return;
            delegate->authorizationTabViewControllerDidRequest(*container, action, std::move(completion));
        });
}

void AuthorizationTabViewController::move(TabItemIdentifier to, TabItemIdentifier from) {
    platform::requireMainThread("AuthorizationTabViewController");
    StepMove plan = stepMove(to, from);
    // Set before select, so that the tab change it starts uses this move's options.
    transitionOptions = plan.options;
    if (const auto sink = analyticsManager_.lock()) {
        for (const CoreEvent& event : plan.events) sink->send(event);
    }
    select(to);
}

void AuthorizationTabViewController::viewDidLoad() {
    SlideTabViewController::viewDidLoad();
    scale = 0.8;
    // The link is weak because the container already owns its steps, and a strong one would close
    // a reference cycle.
    const std::weak_ptr<AuthorizationItemDelegate> self = weak_from_this();
    for (const auto& tab : tabs()) {
        if (auto item = std::dynamic_pointer_cast<AuthorizationItem>(tab)) item->setDelegate(self);
    }
    // Loading ends on sign-in, so startStory has to come after it for onboarding to stay selected.
    select(TabItemIdentifier::signIn);
}

}  // namespace facetta
