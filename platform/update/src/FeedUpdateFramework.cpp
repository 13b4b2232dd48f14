#include "platform/update/FeedUpdateFramework.h"

#include "CappedDownload.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/update/VerifiedDownload.h"
#include "platform/urlsession/URL.h"
#include "platform/urlsession/URLRequest.h"
#include "platform/urlsession/URLSession.h"

namespace platform {
namespace {

// A feed and its signature are small; anything larger is not ours.
constexpr std::size_t kMaxFeedSize = 1024 * 1024;

bool isSecure(const std::string& address) {
    const auto url = URL::parse(address);
    return url && url->scheme() == "https" && !url->host().empty();
}

std::string trimmed(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

std::shared_ptr<FeedUpdateFramework> FeedUpdateFramework::create(
    Settings settings, std::shared_ptr<URLSession> session, std::weak_ptr<UpdateFrameworkDelegate> delegate) {
    return std::make_shared<FeedUpdateFramework>(Private{}, std::move(settings), std::move(session),
                                                 std::move(delegate));
}

FeedUpdateFramework::FeedUpdateFramework(Private, Settings settings, std::shared_ptr<URLSession> session,
                                         std::weak_ptr<UpdateFrameworkDelegate> delegate)
    : settings_(std::move(settings)), session_(std::move(session)), delegate_(std::move(delegate)) {}

void FeedUpdateFramework::setFeedURL(std::optional<std::string> feedURL) { feedURL_ = std::move(feedURL); }

void FeedUpdateFramework::checkForUpdateInformation() { check(CheckKind::information); }

void FeedUpdateFramework::checkForUpdatesInBackground() { check(CheckKind::background); }

void FeedUpdateFramework::checkForUpdates() { check(CheckKind::user); }

// Only an https feed is read: a local file or plain http would let anyone on the way or on the
// machine offer an "update".
void FeedUpdateFramework::check(CheckKind kind) {
    running_ = kind;
    if (!feedURL_ || !isSecure(*feedURL_)) return abort("The update feed is not an https address");
    const std::string feedURL = *feedURL_;
    std::weak_ptr<FeedUpdateFramework> weak = weak_from_this();
    fetch(feedURL, [weak, feedURL, kind](std::optional<std::vector<std::uint8_t>> feed) {
        auto self = weak.lock();
        if (!self) return;
        if (!feed) return self->abort("The update feed could not be read");
        self->fetch(feedURL + ".sig", [weak, feed = std::move(*feed), kind](auto signature) mutable {
            auto self = weak.lock();
            if (!self) return;
            if (!signature) return self->abort("The update feed's signature could not be read");
            self->found(std::move(feed), trimmed(*signature), kind);
        });
    });
}

// Answers on the main queue: the bytes of a 2xx answer within the size bound, or none.
void FeedUpdateFramework::fetch(const std::string& url,
                                std::function<void(std::optional<std::vector<std::uint8_t>>)> done) {
    const auto parsed = URL::parse(url);
    if (!parsed) return done(std::nullopt);
    auto task = session_->dataTask(
        URLRequest(*parsed),
        [done = std::move(done)](std::optional<std::vector<std::uint8_t>> data,
                                 std::optional<HTTPURLResponse> response, std::optional<Error> error) {
            std::optional<std::vector<std::uint8_t>> body;
            if (!error && response && response->statusCode() / 100 == 2 && data) body = std::move(data);
            DispatchQueue::main()->async([done, body = std::move(body)] { done(body); });
        });
    task->resume();
}

void FeedUpdateFramework::found(std::vector<std::uint8_t> feed, std::string signature, CheckKind kind) {
    if (feed.size() > kMaxFeedSize) return abort("The update feed is too large");
    auto items = readSignedAppcast(feed, signature, settings_.publicKey);
    if (!items) return abort(items.error().description());
    const std::string skipped = settings_.skippedVersion ? settings_.skippedVersion() : std::string();
    const auto update = newerUpdate(*items, settings_.currentBuild, skipped);
    auto delegate = delegate_.lock();
    if (!update) {
        if (delegate) delegate->updaterDidNotFindUpdate();
        if (auto driver = settings_.userDriver.lock(); driver && kind == CheckKind::user)
            driver->showUpToDate();
        return finish();
    }
    if (delegate) delegate->updaterDidFindValidUpdate();
    if (kind == CheckKind::information) return finish();
    offer(*update);
}

// The user decides; without anyone to ask, the update goes on as the check asked.
void FeedUpdateFramework::offer(const AppcastItem& item) {
    auto driver = settings_.userDriver.lock();
    if (!driver) return download(item);
    std::weak_ptr<FeedUpdateFramework> weak = weak_from_this();
    auto answered = std::make_shared<bool>(false);
    driver->showUpdateFound(item, [weak, item, answered](UpdateChoice choice) {
        if (std::exchange(*answered, true)) return;
        if (auto self = weak.lock()) self->chosen(item, choice);
    });
}

void FeedUpdateFramework::chosen(const AppcastItem& item, UpdateChoice choice) {
    switch (choice) {
        case UpdateChoice::install:
            // The user asked for it now, whichever check offered it: a failure is theirs to see.
            running_ = CheckKind::user;
            return download(item);
        case UpdateChoice::skipThisVersion:
            if (settings_.skipVersion) settings_.skipVersion(item.version);
            return finish();
        case UpdateChoice::later:
            return finish();
    }
}

void FeedUpdateFramework::finish() {
    if (auto delegate = delegate_.lock()) delegate->updateDriverDidFinish();
}

// The package comes through a session of its own whose delegate sees the body as it arrives, so
// a transfer that runs past the announced length is cancelled there and then.
void FeedUpdateFramework::download(const AppcastItem& item) {
    if (item.length > kMaxUpdateSize) return abort("The update is larger than allowed");
    const auto url = URL::parse(item.url);
    if (!url) return abort("The update could not be downloaded");
    const std::uint64_t generation = ++downloadGeneration_;
    std::weak_ptr<FeedUpdateFramework> weak = weak_from_this();
    auto capped = std::make_shared<CappedDownload>(
        item.length, session_->delegate(),
        [weak, item, generation](CappedDownload::Outcome outcome, std::vector<std::uint8_t> package) {
            DispatchQueue::main()->async([weak, item, generation, outcome, package = std::move(package)] {
                auto self = weak.lock();
                // A later download replaced this one.
                if (!self || self->downloadGeneration_ != generation) return;
                self->downloadSession_.reset();
                if (outcome == CappedDownload::Outcome::tooLarge) {
                    return self->abort("The update is larger than the feed said");
                }
                if (outcome != CappedDownload::Outcome::complete) {
                    return self->abort("The update could not be downloaded");
                }
                self->downloaded(item, package);
            });
        });
    downloadSession_ = URLSession::create(session_->configuration(), std::move(capped));
    downloadSession_->dataTask(URLRequest(*url))->resume();
}

void FeedUpdateFramework::downloaded(const AppcastItem& item, const std::vector<std::uint8_t>& package) {
    auto stored = storeVerifiedDownload(package, item, settings_.publicKey, settings_.updatesFolder);
    if (!stored) return abort(stored.error().description());
    if (auto delegate = delegate_.lock()) delegate->updaterWillInstallUpdate();
    if (!settings_.install) return finish();
    // A refused or failed installation is the user's to see, not a feed to rotate away from.
    std::weak_ptr<FeedUpdateFramework> weak = weak_from_this();
    settings_.install(*stored, item, [weak](std::expected<void, Error> installed) {
        auto self = weak.lock();
        if (!self) return;
        if (auto driver = self->settings_.userDriver.lock(); driver && !installed) {
            driver->showUpdateError(installed.error().description());
        }
        self->finish();
    });
}

void FeedUpdateFramework::abort(std::string description) {
    const Error error(std::string(kUpdateErrorDomain),
                      static_cast<std::int64_t>(UpdateErrorCode::badDownload), std::move(description));
    std::weak_ptr<UpdateFrameworkDelegate> delegate = delegate_;
    // Only the check the user asked for shows its error; the others fail quietly.
    std::weak_ptr<UpdateUserDriver> driver;
    if (running_ == CheckKind::user) driver = settings_.userDriver;
    // Always later, on the main queue, never from inside the caller's call.
    DispatchQueue::main()->async([delegate, driver, error] {
        if (auto target = driver.lock()) target->showUpdateError(error.description());
        if (auto target = delegate.lock()) target->updaterDidAbort(error);
    });
}

}  // namespace platform
