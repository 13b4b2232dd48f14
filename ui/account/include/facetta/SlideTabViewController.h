#pragma once

#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "facetta/SlideTransition.h"
#include "pantrel/Controller.h"

namespace facetta {

// What the tab container asks of its widget.
class SlideTabView {
public:
    virtual ~SlideTabView() = default;
    // The stack's frame and bounds, which the slide's distances come from.
    virtual QSizeF frameSize() const = 0;
    virtual QSizeF boundsSize() const = 0;
    virtual bool isRightToLeft() const = 0;
    // Plays the plan over snapshots of both pages, then switches; without a plan switches at once.
    // The completion runs once, after the switch, on the main queue.
    virtual void transition(int from, int to, const std::optional<SlideTransitionPlan>& plan,
                            std::function<void()> completion) = 0;
};

// A tab container whose tab changes slide: the outgoing page shrinks, fades and slides away while
// the incoming one grows into place, and only then the plain switch happens. The container owns
// its tabs' controllers and calls their appearance hooks around each switch.
class SlideTabViewController : public pantrel::ViewController {
public:
    static constexpr std::string_view kTypeName = "SlideTabViewController";
    std::string_view typeName() const override { return kTypeName; }

    // Seconds of every animation of a transition; the size the pages shrink to and grow from.
    double duration = 0.3;
    double scale = 0.4;
    TransitionOptions transitionOptions = transitionNone;

    const std::vector<std::shared_ptr<pantrel::ViewController>>& tabs() const { return tabs_; }
    void addTab(std::shared_ptr<pantrel::ViewController> tab);
    int selectedTabViewItemIndex() const { return selected_; }
    // Moves to the tab with the container's options; the completion runs after the switch.
    void select(int index, std::function<void()> completion = {});

    void setView(std::weak_ptr<SlideTabView> view) { view_ = std::move(view); }

    // The container's appearance is its selected tab's.
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void viewDidDisappear() override;

protected:
    // The switch from one tab to another: animated unless both are the same page.
    virtual void transition(int from, int to, TransitionOptions options, std::function<void()> completion);

private:
    std::vector<std::shared_ptr<pantrel::ViewController>> tabs_;
    int selected_ = 0;
    std::weak_ptr<SlideTabView> view_;
};

}  // namespace facetta
