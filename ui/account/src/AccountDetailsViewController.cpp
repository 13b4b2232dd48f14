/*
 * Passes the view model's username to the view as the e-mail and sends the user's clicks outward:
 * sign-out to the closure set for that action, manage to the view model. The view model and the
 * loaded view may come in either order, since `setAccountViewModel` and `viewDidLoad` both end in
 * `updateAccount` and the later one fills the address. The view is locked for each use, so without
 * one the update is skipped.
 */
#include "facetta/AccountDetailsViewController.h"

#include <string>

#include "facetta/AccountViewModel.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/Localized.h"
#include "facetta/Storyboard.h"
#include "pantrel/ControllerRegistry.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

// The storyboard the program makes the account block from, registered when the library loads.
const bool kAccountDetailsRegistered = [] {
    const auto make = []() -> std::shared_ptr<pantrel::Controller> {
        return AccountDetailsViewController::create();
    };
    pantrel::ControllerRegistry::shared().add(
        std::string(kFrameworkBundleIdentifier), std::string(rawValue(Storyboard::accountDetails)),
        {.byIdentifier = {{std::string(AccountDetailsViewController::storyboardIdentifier), make}}});
    return true;
}();

}  // namespace

std::shared_ptr<AccountDetailsViewController> AccountDetailsViewController::create() {
    return std::make_shared<AccountDetailsViewController>(Private{});
}

// Each call starts from a fresh Context, so a view model the callback leaves unset replaces the
// current one instead of keeping it. An empty `with` has the same effect.
void AccountDetailsViewController::configure(const std::function<void(Context&)>& with) {
    Context context;
    if (with) with(context);
    setAccountViewModel(std::move(context.viewModel));
}

// Needs an object already held by a shared_ptr, as `create` makes it; otherwise shared_from_this
// throws.
std::shared_ptr<AccountDetailsViewController> AccountDetailsViewController::configured(
    const std::function<void(Context&)>& with) {
    configure(with);
    return shared_from_this();
}

void AccountDetailsViewController::setAccountViewModel(std::shared_ptr<AccountViewModel> viewModel) {
    accountViewModel_ = std::move(viewModel);
    updateAccount();
}

void AccountDetailsViewController::signOut() {
    if (const auto closure = action(Action::signOut)) closure();
}

void AccountDetailsViewController::manage() {
    if (accountViewModel_) accountViewModel_->openManaging();
}

void AccountDetailsViewController::viewDidLoad() {
    pantrel::ViewController::viewDidLoad();
    if (const auto shown = view_.lock()) {
        shown->setTitles(localized("account.details.logout"), localized("account.manage.title"),
                         localized("account.manage.action"));
        pantrel::LocalizationAdapter::rightToLeftAdapt([&] { shown->alignSignOutRight(); });
    }
    updateAccount();
}

// Without a view model it returns before the thread check, so the screen can load first.
void AccountDetailsViewController::updateAccount() {
    if (!accountViewModel_) return;
    platform::requireMainThread("AccountDetailsViewController");
    if (const auto shown = view_.lock())
        shown->setEmail(QString::fromStdString(accountViewModel_->username()));
}

}  // namespace facetta
