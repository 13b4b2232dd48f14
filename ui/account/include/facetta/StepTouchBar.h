#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facetta/touchbar/TouchBar.h"

namespace facetta {

namespace touchbar {
class ButtonModel;
}

// The touch bar of an account step: one push button per item, each taking the step's own action,
// all disabled while the step is busy. With a group identifier the buttons sit in one group item,
// the bar's principal one. Main thread only.
//
// Its step holds it, and nothing else does: a button whose bar is gone does nothing, so the
// actions may refer to the step directly.
class StepTouchBar : public touchbar::TouchBarDelegate, public std::enable_shared_from_this<StepTouchBar> {
public:
    struct Button {
        std::string identifier;
        QString title;
        // A system image shown instead of a title.
        std::string imageName;
        std::optional<std::string> bezelColor;
        std::function<void()> action;
    };

    static std::shared_ptr<StepTouchBar> create(std::vector<Button> buttons,
                                                std::optional<std::string> groupIdentifier = std::nullopt);

    // Made when first asked for after creation or `invalidate()`.
    std::shared_ptr<touchbar::TouchBar> touchBar();
    void invalidate() { touchBar_.reset(); }
    // Buttons made from now on, and those made already, are enabled exactly while not processing.
    void setProcessing(bool processing);

    // A bar following the step's busy state from now on.
    template <class Step>
    static std::shared_ptr<StepTouchBar> following(
        Step& step, std::vector<Button> buttons, std::optional<std::string> groupIdentifier = std::nullopt) {
        auto bar = create(std::move(buttons), std::move(groupIdentifier));
        bar->setProcessing(step.processing());
        step.observeProcessing([weak = std::weak_ptr<StepTouchBar>(bar)](bool processing) {
            if (const auto self = weak.lock()) self->setProcessing(processing);
        });
        return bar;
    }

    std::shared_ptr<touchbar::TouchBarItem> makeItem(touchbar::TouchBar& bar,
                                                     const std::string& identifier) override;

private:
    struct Private {
        explicit Private() = default;
    };

public:
    StepTouchBar(Private, std::vector<Button> buttons, std::optional<std::string> groupIdentifier)
        : buttons_(std::move(buttons)), groupIdentifier_(std::move(groupIdentifier)) {}

private:
    std::shared_ptr<touchbar::TouchBarItem> buttonItem(const Button& button);

    const std::vector<Button> buttons_;
    const std::optional<std::string> groupIdentifier_;
    std::shared_ptr<touchbar::TouchBar> touchBar_;
    std::vector<std::weak_ptr<touchbar::ButtonModel>> made_;
    bool processing_ = false;
};

}  // namespace facetta
