/*
 * Drives the prompt that asks which rule a named Wi-Fi network should get. A presenter chains
 * name, completion and closeHandler on a new controller; the name has to be set before
 * viewDidLoad, which puts it into the message. The view reports back through select or close, and
 * both end in answer, which passes the raw rule or nothing to the completion and then runs the
 * close handler.
 */
#include "facetta/WLANPopoverViewController.h"

#include <utility>

#include "facetta/FrameworkBundle.h"
#include "facetta/Localized.h"
#include "facetta/Storyboard.h"
#include "pantrel/ControllerRegistry.h"
#include "platform/dispatch/MainLoop.h"
#include "skyvet/WiFiRule.h"

namespace facetta {
namespace {

// Registered when the library loads, as the prompt stands in the library's storyboard.
const bool kWLANPopoverRegistered = [] {
    const auto make = []() -> std::shared_ptr<pantrel::Controller> {
        return WLANPopoverViewController::create();
    };
    pantrel::ControllerRegistry::shared().add(
        std::string(kFrameworkBundleIdentifier), std::string(rawValue(Storyboard::support)),
        {.byIdentifier = {{std::string(WLANPopoverViewController::storyboardIdentifier), make}}});
    return true;
}();

QString ruleTitle(skyvet::WiFiRule rule) {
    switch (rule) {
        case skyvet::WiFiRule::connect:
            return localized("notification.new_wlan.connect");
        case skyvet::WiFiRule::disconnect:
            return localized("notification.new_wlan.disconnect");
        case skyvet::WiFiRule::skip:
            return localized("notification.new_wlan.skip");
        case skyvet::WiFiRule::ask:
            return localized("notification.new_wlan.ask");
    }
    return {};
}

}  // namespace

std::shared_ptr<WLANPopoverViewController> WLANPopoverViewController::create() {
    return std::make_shared<WLANPopoverViewController>(Private());
}

std::shared_ptr<WLANPopoverViewController> WLANPopoverViewController::name(std::string name) {
    name_ = std::move(name);
    // Chaining relies on the object being held by a shared pointer, which create ensures.
    return shared_from_this();
}

std::shared_ptr<WLANPopoverViewController> WLANPopoverViewController::completion(Completion completion) {
    completion_ = std::move(completion);
    return shared_from_this();
}

std::shared_ptr<WLANPopoverViewController> WLANPopoverViewController::closeHandler(
    std::function<void()> handler) {
    closeHandler_ = std::move(handler);
    return shared_from_this();
}

std::vector<QString> WLANPopoverViewController::ruleItemTitles() {
    // The prompt text takes index 0, so the rules start at index 1, in allCases order.
    std::vector<QString> titles{localized("notification.new_wlan.action")};
    for (const auto rule : platform::RawValues<skyvet::WiFiRule>::allCases) titles.push_back(ruleTitle(rule));
    return titles;
}

void WLANPopoverViewController::viewDidLoad() {
    platform::requireMainThread("WLANPopoverViewController");
    const auto view = view_.lock();
    if (!view) return;
    // One pass of the argument: a "%1" or markup in a network's name stays as it is.
    view->setTexts(localized("notification.new_wlan.title"),
                   localized("notification.new_wlan.message", name_));
    view->setRuleItems(ruleItemTitles());
}

void WLANPopoverViewController::viewWillAppear() {
    if (const auto view = view_.lock()) view->fitToContents();
}

// Finds the rule by localising each case again, so the titles must differ from one another and the
// language must be the one the list was filled in. A title that matches no rule, such as the
// prompt item, gives the same empty answer as close.
void WLANPopoverViewController::select(const QString& title) {
    std::optional<std::string> chosen;
    for (const auto rule : platform::RawValues<skyvet::WiFiRule>::allCases) {
        if (ruleTitle(rule) == title) {
            chosen = std::string(skyvet::rawValue(rule));
            break;
        }
    }
    answer(std::move(chosen));
}

void WLANPopoverViewController::close() { answer(std::nullopt); }

void WLANPopoverViewController::answer(std::optional<std::string> rule) {
    platform::requireMainThread("WLANPopoverViewController");
    // Taken out first: each runs at most once, and closing may release this prompt's widget.
    const auto keep = shared_from_this();
    // The members are empty before the first call, so an answer made from inside the completion
    // finds nothing left to run.
    auto completion = std::exchange(completion_, {});
    auto closeHandler = std::exchange(closeHandler_, {});
    if (completion) completion(std::move(rule));
    if (closeHandler) closeHandler();
}

}  // namespace facetta
