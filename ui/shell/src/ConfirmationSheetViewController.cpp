#include "facetta/ConfirmationSheetViewController.h"

#include "platform/dispatch/MainLoop.h"

namespace facetta {

std::shared_ptr<ConfirmationSheetViewController> ConfirmationSheetViewController::create() {
    return std::make_shared<ConfirmationSheetViewController>(Private{});
}

std::shared_ptr<ConfirmationSheetView> ConfirmationSheetViewController::loadedView() const {
    platform::requireMainThread("ConfirmationSheetViewController");
    return isViewLoaded() ? view_.lock() : nullptr;
}

void ConfirmationSheetViewController::setMessage(const QString& message) {
    message_ = message;
    if (auto view = loadedView()) view->setMessage(message_);
}

void ConfirmationSheetViewController::setAgreeTitle(const QString& title) {
    agreeTitle_ = title;
    if (auto view = loadedView()) view->setAgreeTitle(agreeTitle_);
}

void ConfirmationSheetViewController::setDisagreeTitle(const std::optional<QString>& title) {
    disagreeTitle_ = title;
    if (auto view = loadedView()) view->setDisagreeTitle(disagreeTitle_);
}

void ConfirmationSheetViewController::viewDidLoad() {
    log("Sheet loaded");
    auto view = loadedView();
    if (!view) return;
    view->setDisagreeTitle(disagreeTitle_);
    view->setAgreeTitle(agreeTitle_);
    view->setMessage(message_);
}

void ConfirmationSheetViewController::agree() { answer(agreeHandler_); }

void ConfirmationSheetViewController::disagree() { answer(disagreeHandler_); }

// A second click, or Esc after a click, must not answer again.
void ConfirmationSheetViewController::answer(std::function<void()> handler) {
    if (answered_) return;
    answered_ = true;
    if (handler) handler();
    dismissSheet();
}

}  // namespace facetta
