/*
 * Keeps an ordered list of tab controllers with one selected, passes appearance calls to that one,
 * and moves between tabs with a slide. select records the new index and then calls transition,
 * which tells both pages, computes the animation plan and leaves the drawing to the view. A
 * completion is honoured even when no slide takes place.
 */
#include "facetta/SlideTabViewController.h"

#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

void SlideTabViewController::addTab(std::shared_ptr<pantrel::ViewController> tab) {
    tabs_.push_back(std::move(tab));
}

void SlideTabViewController::viewWillAppear() {
    pantrel::ViewController::viewWillAppear();
    // With an empty list even index 0 fails this test, so the call goes no further.
    if (selected_ < static_cast<int>(tabs_.size())) tabs_[selected_]->viewWillAppear();
}

void SlideTabViewController::viewDidAppear() {
    pantrel::ViewController::viewDidAppear();
    if (selected_ < static_cast<int>(tabs_.size())) tabs_[selected_]->viewDidAppear();
}

void SlideTabViewController::viewWillDisappear() {
    pantrel::ViewController::viewWillDisappear();
    if (selected_ < static_cast<int>(tabs_.size())) tabs_[selected_]->viewWillDisappear();
}

void SlideTabViewController::viewDidDisappear() {
    pantrel::ViewController::viewDidDisappear();
    if (selected_ < static_cast<int>(tabs_.size())) tabs_[selected_]->viewDidDisappear();
}

void SlideTabViewController::select(int index, std::function<void()> completion) {
    platform::requireMainThread("SlideTabViewController");
    if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_) {
        if (completion) platform::DispatchQueue::main()->async(std::move(completion));
        return;
    }
    // selected_ changes before the slide ends, so appearance calls made during it already go to
    // the incoming tab.
    const int from = std::exchange(selected_, index);
    transition(from, index, transitionOptions, std::move(completion));
}

// Both indices must be valid once a view exists, since tabs_ is indexed unchecked; select tests
// the new one.
void SlideTabViewController::transition(int from, int to, TransitionOptions options,
                                        std::function<void()> completion) {
    auto view = view_.lock();
    if (!view) {
        if (completion) platform::DispatchQueue::main()->async(std::move(completion));
        return;
    }
    const auto outgoing = tabs_[from];
    const auto incoming = tabs_[to];
    // The incoming page is told before its snapshot is taken, so it shows as it will.
    outgoing->viewWillDisappear();
    incoming->viewWillAppear();
    // Stays empty when from equals to, which tells the view that there is no slide to play.
    std::optional<SlideTransitionPlan> plan;
    if (from != to) {
        plan = slideTransitionPlan(options, view->frameSize(), view->boundsSize(), scale, duration,
                                   view->isRightToLeft());
    }
    // The captured pointers keep both pages alive until their closing calls are made.
    view->transition(from, to, plan, [outgoing, incoming, completion = std::move(completion)] {
        outgoing->viewDidDisappear();
        incoming->viewDidAppear();
        if (completion) completion();
    });
}

}  // namespace facetta
