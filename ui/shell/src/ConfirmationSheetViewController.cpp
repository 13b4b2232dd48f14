/*
 * Holds the texts and handlers of a two-button confirmation sheet and makes sure it is answered
 * once. Texts are stored here and pushed to the view if it is loaded; otherwise viewDidLoad()
 * delivers them. Window buttons and Touch Bar buttons both end in agree() or disagree(), which
 * share answer().
 */
#include "facetta/ConfirmationSheetViewController.h"

#include "facetta/touchbar/Controls.h"
#include "facetta/touchbar/TouchBarItem.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

std::shared_ptr<ConfirmationSheetViewController> ConfirmationSheetViewController::create() {
    return std::make_shared<ConfirmationSheetViewController>(Private{});
}

// Gives the view only once loading is done, and null before that or after the view is gone, so
// callers must test it. It also ties each setter to the main thread.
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
    // The Touch Bar buttons are built from the titles, so the cached bar is dropped and the next
    // touchBar() call builds a new one.
    touchBar_.reset();
    if (auto view = loadedView()) view->setAgreeTitle(agreeTitle_);
}

// No title means no disagree button, both in the Touch Bar and in the view.
void ConfirmationSheetViewController::setDisagreeTitle(const std::optional<QString>& title) {
    disagreeTitle_ = title;
    touchBar_.reset();
    if (auto view = loadedView()) view->setDisagreeTitle(disagreeTitle_);
}

// Replays what was set before the view existed. The message goes last, when the button titles are
// already in place.
void ConfirmationSheetViewController::viewDidLoad() {
    log("Sheet loaded");
    auto view = loadedView();
    if (!view) return;
    view->setDisagreeTitle(disagreeTitle_);
    view->setAgreeTitle(agreeTitle_);
    view->setMessage(message_);
}

// Built on first request and kept until a title changes. The bar gets this controller weakly as
// the maker of its items, so the two do not keep each other alive.
std::shared_ptr<touchbar::TouchBar> ConfirmationSheetViewController::touchBar() {
    if (!touchBar_) {
        touchBar_ = touchbar::TouchBar::create(weak_from_this(), {std::string(kButtonGroupItem)});
        touchBar_->setPrincipalItemIdentifier(std::string(kButtonGroupItem));
    }
    return touchBar_;
}

std::shared_ptr<touchbar::TouchBarItem> ConfirmationSheetViewController::makeItem(
    touchbar::TouchBar&, const std::string& identifier) {
    // The bar asks for the group alone; the two buttons are made here as its members, and other
    // identifiers yield nothing.
    if (identifier != kButtonGroupItem) return nullptr;
    using touchbar::ButtonModel;
    std::vector<std::shared_ptr<touchbar::TouchBarItem>> items;
    // Each tap answers as the window's button does.
    if (disagreeTitle_) {
        auto button = std::make_shared<ButtonModel>(*disagreeTitle_, ButtonModel::Type::momentary,
                                                    [weak = weak_from_this()](ButtonModel&) {
                                                        if (const auto self = weak.lock()) self->disagree();
                                                    });
        items.push_back(
            touchbar::CustomTouchBarItem::withButton(std::string(kDisagreeButtonItem), std::move(button)));
    }
    // The handler holds the controller weakly, so a button that outlives it does nothing when
    // tapped.
    auto agreeButton = std::make_shared<ButtonModel>(agreeTitle_, ButtonModel::Type::momentary,
                                                     [weak = weak_from_this()](ButtonModel&) {
                                                         if (const auto self = weak.lock()) self->agree();
                                                     });
    agreeButton->bezelColor = "systemBlueColor";
    items.push_back(
        touchbar::CustomTouchBarItem::withButton(std::string(kAgreeButtonItem), std::move(agreeButton)));
    return touchbar::GroupTouchBarItem::create(identifier, std::move(items));
}

void ConfirmationSheetViewController::agree() { answer(agreeHandler_); }

void ConfirmationSheetViewController::disagree() { answer(disagreeHandler_); }

// A second click, or Esc after a click, must not answer again.
void ConfirmationSheetViewController::answer(std::function<void()> handler) {
    if (answered_) return;
    // Set before the handler runs, so a handler that leads back here cannot answer a second time.
    answered_ = true;
    // The handler is a copy, so it stays valid even if the stored one is replaced while it runs.
    // It is optional: the sheet closes with or without one.
    if (handler) handler();
    dismissSheet();
}

}  // namespace facetta
