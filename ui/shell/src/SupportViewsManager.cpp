/*
 * Decides which banner and update button the presenter shows, from the online flag and the
 * updater's answer. Each validation works from the current state and pushes the result to the
 * presenter, which is held weakly and may be gone. State changes and validations belong on the
 * main thread.
 */
#include "facetta/SupportViewsManager.h"

#include "facetta/AlertBanner.h"
#include "facetta/CoreEvent.h"
#include "facetta/Localized.h"
#include "platform/dispatch/MainLoop.h"
#include "facetta/SupportViewsPresenter.h"
#include "facetta/UIAnalitycsManagement.h"
#include "facetta/UpdateChecking.h"

namespace facetta {
namespace {}  // namespace

std::pair<QString, QString> titles(AlertBanner banner) {
    switch (banner) {
        case AlertBanner::offline:
            return {localized("banner.connecting.title"), QString()};
    }
    // A banner without a case of its own gets two empty titles.
    return {};
}

std::shared_ptr<SupportViewsManager> SupportViewsManager::create() {
    return std::make_shared<SupportViewsManager>();
}

void SupportViewsManager::setIsOnline(bool online) {
    platform::requireMainThread("SupportViewsManager.setIsOnline");
    // Stored first, because validateBanners reads the field and not an argument.
    isOnline_ = online;
    validateBanners(false);
}

void SupportViewsManager::validateBanners(bool) {
    platform::requireMainThread("SupportViewsManager.validateBanners");
    const auto presenter = supportViewsPresenter_.lock();
    // isOnline_ is already stored, so a later validation can still show the right banner once a
    // presenter exists.
    if (!presenter) return;
    if (!isOnline_) {
        presenter->showAlertBanner(titles(AlertBanner::offline).first, std::nullopt, {});
        return;
    }
    presenter->hideAlertBanner();
    log("Present banner: empty");
}

void SupportViewsManager::validateUpdate() {
    platform::requireMainThread("SupportViewsManager.validateUpdate");
    if (!updater_) return;
    const auto presenter = supportViewsPresenter_.lock();
    if (!updater_->isUpdateAvailable()) {
        // Takes back a button shown earlier once the updater has nothing to offer.
        if (presenter) presenter->hideUpdate();
        return;
    }
    if (const auto sink = analyticsManager_.lock()) sink->send(CoreEvent::updateShown());
    if (!presenter) return;
    // The button keeps the updater and the manager alive; the manager holds its presenter only
    // weakly, so no cycle forms.
    presenter->showUpdate([updater = updater_, manager = shared_from_this()] {
        updater->checkForUpdates();
        // The sink is looked up at the click, so the update check runs even when analytics has
        // gone by then.
        if (const auto sink = manager->analyticsManager_.lock()) sink->send(CoreEvent::updateClick());
    });
}

}  // namespace facetta
