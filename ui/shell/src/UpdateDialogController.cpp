/*
 * Carries an update session's questions to the dialog and the person's choice back to whoever
 * asked. An offer stores its item and reply, then presents the content; a click or a close ends in
 * answer(), which uses the reply up. Notices carry no reply, and the view is held weakly, so
 * without one nothing is shown.
 */
#include "facetta/UpdateDialogController.h"

#include <utility>

#include "facetta/ApplicationPreferences.h"
#include "facetta/Localized.h"

namespace facetta {

std::shared_ptr<UpdateDialogController> UpdateDialogController::create(
    std::shared_ptr<ApplicationPreferences> store) {
    return std::make_shared<UpdateDialogController>(Private{}, std::move(store));
}

UpdateDialogController::UpdateDialogController(Private, std::shared_ptr<ApplicationPreferences> store)
    : store_(std::move(store)) {}

void UpdateDialogController::showUpdateFound(const platform::AppcastItem& item,
                                             std::function<void(platform::UpdateChoice)> reply) {
    // An offer still waiting is settled as later before its reply is overwritten. This must
    // precede the assignment below, since answer() also clears offered_.
    answer(platform::UpdateChoice::later);
    offered_ = item;
    reply_ = std::move(reply);
    present({UpdateDialogContent::Kind::offer, localized("update.available.title"),
             localized("update.available.message", item.version)});
}

void UpdateDialogController::showUpToDate() {
    answer(platform::UpdateChoice::later);
    present({UpdateDialogContent::Kind::upToDate, localized("update.up_to_date.title"),
             localized("update.up_to_date.message")});
}

void UpdateDialogController::showUpdateError(const std::string& description) {
    answer(platform::UpdateChoice::later);
    present({UpdateDialogContent::Kind::error, localized("update.error.title"),
             QString::fromStdString(description)});
}

void UpdateDialogController::didClickInstall() {
    // The dialog goes before the answer: the reply may present new content at once, and a
    // dismissal after it would close that instead.
    if (auto view = view_.lock()) view->dismiss();
    answer(platform::UpdateChoice::install);
}

// Written before the answer: the session's end makes the updater read it.
void UpdateDialogController::didClickSkip() {
    // offered_ is still set here; answer() below clears it.
    if (offered_ && store_) store_->setUpdateSkippedVersion(offered_->version);
    if (auto view = view_.lock()) view->dismiss();
    answer(platform::UpdateChoice::skipThisVersion);
}

void UpdateDialogController::didClickLater() {
    if (auto view = view_.lock()) view->dismiss();
    answer(platform::UpdateChoice::later);
}

void UpdateDialogController::didClickDone() {
    // No answer is needed: both notices settled any waiting offer before they were presented.
    if (auto view = view_.lock()) view->dismiss();
}

// Closing an offer counts as later; on a notice there is no reply left to call.
void UpdateDialogController::didClose() { answer(platform::UpdateChoice::later); }

void UpdateDialogController::present(const UpdateDialogContent& content) {
    if (auto view = view_.lock()) view->present(content);
}

// The reply is taken out first: it may lead straight to the next offer or notice.
void UpdateDialogController::answer(platform::UpdateChoice choice) {
    // With reply_ emptied, each offer is answered once: after Install, a didClose that follows
    // finds nothing to call.
    offered_.reset();
    if (auto reply = std::exchange(reply_, nullptr)) reply(choice);
}

}  // namespace facetta
