/*
 * Looks for application updates through an update framework and moves to another feed link when a
 * check aborts. updateLinks_ starts with the bundled link, if there is one, and setUpdateLinks
 * replaces the list; currentLink_ is the index in use. The check methods note their kind in
 * loopType_, so that after an abort retry can repeat the same kind against the next link. While a
 * retry is pending loopEnabled_ is true, and checkForUpdates and checkUpdateInformation return
 * without doing anything. What a check finds comes back through the callbacks, which store it and
 * tell the delegate.
 */
#include "tavrin/Updater.h"

#include "bedrune/Logger.h"
#include "facetta/ApplicationPreferences.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/urlsession/URL.h"

namespace tavrin {
namespace {

// ["first", "second"]
std::string linkList(const std::vector<std::string>& links) {
    std::string text = "[";
    for (std::size_t i = 0; i < links.size(); ++i) text += (i > 0 ? ", \"" : "\"") + links[i] + "\"";
    return text + "]";
}

}  // namespace

std::shared_ptr<Updater> Updater::create(
    std::shared_ptr<facetta::ApplicationPreferences> updaterConfiguration, std::string buildNumber,
    std::optional<std::string> bundledLink, FrameworkFactory makeFramework) {
    return std::make_shared<Updater>(Private{}, std::move(updaterConfiguration), std::move(buildNumber),
                                     std::move(bundledLink), std::move(makeFramework));
}

// The preferences must not be null, because the skipped version is read from them here. That read
// goes through the member, as the parameter has been moved from, so updaterConfiguration_ has to
// be declared before lastSkippedVersion_.
Updater::Updater(Private, std::shared_ptr<facetta::ApplicationPreferences> updaterConfiguration,
                 std::string buildNumber, std::optional<std::string> bundledLink,
                 FrameworkFactory makeFramework)
    : updaterConfiguration_(std::move(updaterConfiguration)),
      makeFramework_(std::move(makeFramework)),
      lastSkippedVersion_(updaterConfiguration_->updateSkippedVersion()),
      buildNumber_(std::move(buildNumber)) {
    if (bundledLink) updateLinks_ = {*bundledLink};
}

platform::UpdateFramework& Updater::framework() {
    // Built on first use rather than in the constructor, where weak_from_this() would still be
    // empty and the framework would get a delegate that never locks.
    if (!updaterController_) updaterController_ = makeFramework_(weak_from_this());
    return *updaterController_;
}

// The feed is the link followed by "appcast.xml"; none for a missing link or one that is no
// address.
std::optional<std::string> Updater::feedAt(std::size_t index) const {
    if (index >= updateLinks_.size()) return std::nullopt;
    // No separator is added, so a link has to bring its own trailing slash.
    std::string feed = updateLinks_[index] + std::string(kFeedName);
    if (!platform::URL::parse(feed)) return std::nullopt;
    return feed;
}

void Updater::setUpdateLinks(std::vector<std::string> links) {
    updateLinks_ = std::move(links);
    std::weak_ptr<Updater> weak = weak_from_this();
    // The block reads updateLinks_ when it runs, so after two quick calls both blocks apply the
    // newer list. It holds the updater weakly and does nothing once the updater is gone.
    platform::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->framework().setFeedURL(self->feedAt(0));
        // With a retry pending just the feed changes; the retry itself will then check the new
        // one.
        if (!self->loopEnabled_) {
            self->loopType_ = LoopType::checkInformation;
            self->framework().checkForUpdateInformation();
        }
        bedrune::Logger::log("Obtaines Links: " + linkList(self->updateLinks_));
    });
    // Runs before the queued block when called on the main queue, so callers see index 0 at once.
    currentLink_ = 0;
}

void Updater::setIsUpdateAvailable(bool available) {
    // Stored first, so a delegate that asks the updater back sees the new value. The delegate is
    // told on every result, even an unchanged one.
    isUpdateAvailable_ = available;
    if (auto delegate = delegate_.lock()) delegate->updaterDidChangeUpdateAvailability(*this, available);
}

// The user's check reads the service's current feed: a feed any local process could write would
// let it offer an "update".
void Updater::checkForUpdates() {
    if (loopEnabled_) return;
    framework().setFeedURL(feedAt(static_cast<std::size_t>(currentLink_)));
    loopType_ = LoopType::userInitiated;
    framework().checkForUpdates();
}

void Updater::checkUpdateInformation() {
    if (loopEnabled_) return;
    loopType_ = LoopType::checkInformation;
    framework().checkForUpdateInformation();
}

void Updater::updaterWillInstallUpdate() {
    bedrune::Logger::log("Will Install Update");
    // The running build is noted as the old version before the installation replaces it.
    updaterConfiguration_->setOldVersion(buildNumber_);
}

void Updater::updaterDidNotFindUpdate() {
    bedrune::Logger::log("Not Find Update");
    setIsUpdateAvailable(false);
}

void Updater::updaterDidFindValidUpdate() {
    bedrune::Logger::log("Find Valid Update");
    setIsUpdateAvailable(true);
}

void Updater::updaterDidAbort(const platform::Error& error) {
    bedrune::Logger::log("Abort With Error: " + error.description());
    ++currentLink_;
    // Past the last link the round ends without a retry. With two links, an abort at 0 moves to 1
    // and schedules a retry; an abort at 1 gives 2, which wraps to 0. An empty or single-link list
    // wraps at once.
    if (currentLink_ >= static_cast<int>(updateLinks_.size())) {
        currentLink_ = 0;
        return;
    }
    loopEnabled_ = true;
    framework().setFeedURL(feedAt(static_cast<std::size_t>(currentLink_)));
    std::weak_ptr<Updater> weak = weak_from_this();
    platform::DispatchQueue::main()->asyncAfter(kRetryDelay, [weak] {
        if (auto self = weak.lock()) self->retry();
    });
}

void Updater::retry() {
    // Computed at the time of the retry, because setUpdateLinks may have changed the list and the
    // index during the delay.
    const bool lastLink = currentLink_ == static_cast<int>(updateLinks_.size()) - 1;
    switch (loopType_) {
        case LoopType::userInitiated:
            framework().checkForUpdates();
            // No link is left after this one, so the kind falls back to autoupdate, which is what
            // a later abort of a check not started here will repeat.
            if (lastLink) loopType_ = LoopType::autoupdate;
            break;
        case LoopType::checkInformation:
            framework().checkForUpdateInformation();
            if (lastLink) loopType_ = LoopType::autoupdate;
            break;
        case LoopType::autoupdate:
            if (lastLink) {
                framework().checkForUpdates();
            } else {
                framework().checkForUpdatesInBackground();
            }
            break;
    }
    loopEnabled_ = false;
}

void Updater::updateDriverDidFinish() {
    const std::string skipped = updaterConfiguration_->updateSkippedVersion();
    // Probes again just when the skipped version differs from the last one seen; remembering it
    // keeps later finishes from repeating the probe.
    if (skipped == lastSkippedVersion_) return;
    lastSkippedVersion_ = skipped;
    framework().checkForUpdateInformation();
}

}  // namespace tavrin
