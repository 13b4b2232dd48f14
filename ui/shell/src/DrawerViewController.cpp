/*
 * Decides what the drawer does when a tab is chosen, and runs the opening, switching and closing
 * as chains of view calls. Clicks and select requests meet in start, which asks the delegate,
 * blocks further input and picks one of the three: a new item opens or switches, the selected item
 * closes. Each chain ends in finish, which lifts the block and starts the request that waited.
 * Callbacks hold the controller weakly, so a running animation does not keep it alive.
 */
#include "facetta/DrawerViewController.h"

#include "facetta/Configuration.h"
#include "facetta/CoreEvent.h"
#include "facetta/UIAnalitycsManagement.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

bool privacyTabAvailable() {
    using F = Configuration::Features;
    return Configuration::isOn(F::antitracking) || Configuration::isOn(F::killswitch) ||
           Configuration::isOn(F::openVPNPureWeb);
}

std::shared_ptr<DrawerViewController> DrawerViewController::create() {
    auto controller = std::make_shared<DrawerViewController>(Private{});
    Configuration::addObserver(controller);
    return controller;
}

std::shared_ptr<DrawerView> DrawerViewController::view() const {
    platform::requireMainThread("DrawerViewController");
    return view_.lock();
}

void DrawerViewController::viewDidLoad() {
    auto shown = view();
    if (!shown) return;
    shown->setContainerWidth(0);
    // The same test runs again in configurationDidChange, so the tab follows features switched on
    // or off later.
    shown->setPrivacyTabHidden(!privacyTabAvailable());
}

void DrawerViewController::configurationDidChange() {
    if (const auto shown = view()) shown->setPrivacyTabHidden(!privacyTabAvailable());
}

void DrawerViewController::menuClick(DrawerItemIdentifier item) {
    // A click during a change is dropped, whereas select remembers its item for later.
    if (isUserInteractionDisabled_) return;
    std::weak_ptr<DrawerViewController> weak = weak_from_this();
    // start runs this for an opening or a switch, but not when the delegate refuses or the drawer
    // closes, so those clicks send no event.
    start(item, [weak, item] {
        if (auto self = weak.lock()) self->sendClickEvent(item);
    });
}

void DrawerViewController::select(DrawerItemIdentifier item, std::function<void()> completion) {
    platform::requireMainThread("DrawerViewController.select");
    if (isUserInteractionDisabled_) {
        // There is one slot, so a later request replaces an earlier one still waiting.
        pendingSelect_ = item;
        return;
    }
    start(item, std::move(completion));
}

void DrawerViewController::start(DrawerItemIdentifier item, std::function<void()> completion) {
    // The refusal has to come before the block is set, because nothing would call finish to lift
    // it. Without a delegate the choice is allowed.
    if (auto delegate = delegate_.lock(); delegate && !delegate->drawerShouldSelect(*this, item)) return;
    isUserInteractionDisabled_ = true;
    auto shown = view();
    // With general selected, choosing general closes the drawer, and choosing privacy switches to
    // it.
    if (selectedItem_ == item) {
        std::weak_ptr<DrawerViewController> weak = weak_from_this();
        selectedItem_.reset();
        close(item, [weak] {
            if (auto self = weak.lock(); self && self->view()) self->view()->updateTooltips(true);
        });
        return;
    }
    // Must be read before the next line stores the new item, or every choice would look like a
    // switch.
    const bool opening = !selectedItem_.has_value();
    selectedItem_ = item;
    if (shown) shown->updateTooltips(false);
    if (opening) {
        open(item);
    } else {
        switchContent(item);
    }
    // Runs once the change has been started, not when its animations end.
    if (completion) completion();
}

std::shared_ptr<pantrel::ViewController> DrawerViewController::contentFor(DrawerItemIdentifier item) {
    auto delegate = delegate_.lock();
    return delegate ? delegate->drawerViewControllerFor(*this, item) : nullptr;
}

void DrawerViewController::open(DrawerItemIdentifier item) {
    auto content = contentFor(item);
    auto shown = view();
    // Without content or a view no animation will run to its end, so the block is lifted here.
    if (!content || !shown) {
        finish();
        return;
    }
    shown->focusContent(nullptr);
    std::weak_ptr<DrawerViewController> weak = weak_from_this();
    // The highlight appears first, then the panel widens, then the content fades in. Each step
    // starts from the completion of the one before, and the block holds until the content is on
    // show and has the focus.
    shown->makeHighlight(false, item, [weak, content] {
        auto self = weak.lock();
        auto drawn = self ? self->view() : nullptr;
        if (!drawn) return;
        drawn->animateContainerWidth(kWidth, [weak, content] {
            auto self = weak.lock();
            auto opened = self ? self->view() : nullptr;
            if (!opened) return;
            opened->setContent(content, [weak, content] {
                auto self = weak.lock();
                if (!self) return;
                if (auto done = self->view()) done->focusContent(content);
                self->finish();
            });
        });
    });
}

void DrawerViewController::switchContent(DrawerItemIdentifier item) {
    auto content = contentFor(item);
    auto shown = view();
    if (!content || !shown) {
        finish();
        return;
    }
    shown->focusContent(nullptr);
    std::weak_ptr<DrawerViewController> weak = weak_from_this();
    shown->setContent(content, [weak, content] {
        auto self = weak.lock();
        if (!self) return;
        if (auto done = self->view()) done->focusContent(content);
        self->finish();
    });
    // The highlight slides while the content changes; only the content's completion ends the
    // switch.
    shown->moveHighlight(item, {});
}

void DrawerViewController::close(DrawerItemIdentifier from, std::function<void()> completion) {
    auto shown = view();
    if (!shown) {
        finish();
        return;
    }
    shown->focusContent(nullptr);
    std::weak_ptr<DrawerViewController> weak = weak_from_this();
    // The opening's order reversed: the content goes first, then the width shrinks to zero, then
    // the highlight fades from the tab that was selected.
    shown->setContent(nullptr, [weak, from, completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        auto drawn = self ? self->view() : nullptr;
        if (!drawn) return;
        drawn->animateContainerWidth(0, [weak, from, completion = std::move(completion)]() mutable {
            auto self = weak.lock();
            auto closed = self ? self->view() : nullptr;
            if (!closed) return;
            closed->makeHighlight(true, from, [weak, completion = std::move(completion)] {
                auto self = weak.lock();
                if (!self) return;
                if (auto delegate = self->delegate_.lock()) delegate->drawerDidReturnFocus(*self);
                // The closing's own end first: a waiting request may open the drawer again.
                if (completion) completion();
                self->finish();
            });
        });
    });
}

// The selection has ended; the main screen's request that waited for it runs now.
void DrawerViewController::finish() {
    isUserInteractionDisabled_ = false;
    // The slot is emptied before start runs, because start can come back to finish within the same
    // call, for instance when no content is found. A request left in place would then be started
    // again and again.
    if (auto pending = std::exchange(pendingSelect_, std::nullopt)) start(*pending, {});
}

void DrawerViewController::sendClickEvent(DrawerItemIdentifier item) const {
    auto sink = analitycsManager_.lock();
    if (!sink) return;
    switch (item) {
        case DrawerItemIdentifier::location:
            sink->send(CoreEvent::locationsButtonClicked());
            break;
        case DrawerItemIdentifier::general:
            sink->send(CoreEvent::generalClicked());
            break;
        case DrawerItemIdentifier::advanced:
            sink->send(CoreEvent::advancedClicked());
            break;
        case DrawerItemIdentifier::privacy:
            sink->send(CoreEvent::privacyClicked());
            break;
    }
}

}  // namespace facetta
