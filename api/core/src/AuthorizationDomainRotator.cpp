/*
 * Moves authorization and token refresh requests from a failing domain to the next one. The first
 * request handed to rotate() becomes the check request: it alone is re-run on the following
 * domains, while other requests wait in requests_. finishRotation() re-runs the waiting requests
 * on the domain reached; when every domain has been tried, the check request and the waiting ones
 * fail instead. The state is guarded by mutex_, but the delegate, the fail handlers and the
 * re-runs are called after it is released, because they can call back into this object.
 */
#include "parlon/AuthorizationDomainRotator.h"

#include <chrono>
#include <utility>

#include "parlon/AuthorizationRequest.h"
#include "parlon/NetworkError.h"
#include "parlon/RefreshTokenRequest.h"
#include "platform/error/Fatal.h"
#include "platform/urlsession/URLError.h"

namespace parlon {

std::shared_ptr<AuthorizationDomainRotator> AuthorizationDomainRotator::create(
    std::vector<std::string> authorizationDomains) {
    // The list must never be empty, here or in setDomains(): currentDomain() and
    // nextDomainLocked() read the front of the pool without a check.
    if (authorizationDomains.empty()) platform::fatal("The authorization domain rotator needs a domain");
    return std::make_shared<AuthorizationDomainRotator>(Private(), std::move(authorizationDomains));
}

AuthorizationDomainRotator::AuthorizationDomainRotator(Private, std::vector<std::string> authorizationDomains)
    : pauseQueue_(platform::DispatchQueue::serial("AuthorizationDomainRotatorQueue")),
      authorizationDomains_(authorizationDomains),
      workingPool_(std::move(authorizationDomains)) {}

std::vector<std::string> AuthorizationDomainRotator::authorizationDomains() const {
    std::lock_guard lock(mutex_);
    return authorizationDomains_;
}

std::vector<std::string> AuthorizationDomainRotator::workingPool() const {
    std::lock_guard lock(mutex_);
    return workingPool_;
}

void AuthorizationDomainRotator::setDomains(const std::vector<std::string>& domains) {
    if (domains.empty()) platform::fatal("The authorization domain rotator needs a domain");
    {
        std::lock_guard lock(mutex_);
        authorizationDomains_ = domains;
        // The pool restarts at the first new domain. A rotation that is running goes on with the
        // new list, and its count of tried domains is kept.
        workingPool_ = domains;
    }
    log("Change domains");
}

std::string AuthorizationDomainRotator::currentDomain() const {
    std::lock_guard lock(mutex_);
    return workingPool_.front();
}

bool AuthorizationDomainRotator::isRotatingDomain() const {
    std::lock_guard lock(mutex_);
    return isRotatingDomain_;
}

std::shared_ptr<AuthorizationDomainRotatorDelegate> AuthorizationDomainRotator::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void AuthorizationDomainRotator::setDelegate(std::weak_ptr<AuthorizationDomainRotatorDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// Chooses the step under the lock and carries it out afterwards. Only the locals filled in the
// locked block are used for that, since the shared state may change once the lock is gone.
void AuthorizationDomainRotator::rotate(const std::shared_ptr<CancellableRequest>& request, FailHandler failHandler) {
    enum class Step : std::uint8_t { waits, rerunNow, rerunAfterPause, fails };
    bool started = false;
    Step step = Step::waits;
    std::string domain;
    int loop = 0;
    std::shared_ptr<Pause> pause;
    Ended ended;
    {
        std::lock_guard lock(mutex_);
        // The check request comes back here with the same id when its re-run fails, and that moves
        // the rotation on instead of joining the queue.
        const bool isCheckRequest = isRotatingDomain_ && checkRequestId_ == request->id();
        if (!isCheckRequest && isRotatingDomain_) {
            requests_.push_back({request, std::move(failHandler)});
        } else {
            if (!isCheckRequest) {
                isRotatingDomain_ = true;
                checkRequest_ = request;
                checkRequestId_ = request->id();
                // The domain that has just failed counts as the first one tried. With domains A, B
                // and C and a full pool, the count stands at 1, 2 and 3 as each fails, and the
                // third failure ends the rotation. A single domain ends it at once.
                triedDomains_ = 1;
                started = true;
            }
            // Replaced on each failure of the check request, so the handler of its latest attempt
            // is the one called at the end.
            checkFailHandler_ = std::move(failHandler);
            if (triedDomains_ >= authorizationDomains_.size()) {
                step = Step::fails;
                ended = endLocked();
            } else {
                ++triedDomains_;
                const bool wrapped = nextDomainLocked(domain);
                step = wrapped ? Step::rerunAfterPause : Step::rerunNow;
                loop = currentLoop_;
                if (wrapped) {
                    pause = std::make_shared<Pause>();
                    checkPause_ = pause;
                }
            }
        }
    }
    const auto delegate = this->delegate();
    if (started && delegate) delegate->authorizationDomainRotatorDidStartRotation(*this);
    switch (step) {
        case Step::waits:
            return;
        case Step::fails:
            failRotation(std::move(ended));
            return;
        case Step::rerunNow:
            if (delegate) delegate->authorizationDomainRotator(*this, domain);
            rerun(request);
            return;
        case Step::rerunAfterPause:
            if (delegate) delegate->authorizationDomainRotator(*this, domain);
            log("Scheduling loop number " + std::to_string(loop + 1));
            // The pass number is the one scheduled: the re-run may end the rotation before the
            // line is written.
            pauseQueue_->asyncAfter(
                std::chrono::seconds(kLoopPause),
                [weak = weak_from_this(), weakRequest = std::weak_ptr(request), loop, pause] {
                    // The pause holds the rotator and the request weakly, so it keeps neither
                    // alive. endPause() then drops the re-run if the request was cancelled in the
                    // meantime.
                    const auto rotator = weak.lock();
                    const auto request = weakRequest.lock();
                    if (!rotator || !request || !rotator->endPause(pause)) return;
                    rotator->rerun(request);
                    log("Executing loop number " + std::to_string(loop + 1));
                });
            return;
    }
}

bool AuthorizationDomainRotator::nextDomainLocked(std::string& domain) {
    log("Make Next Domain");
    // The front is the domain that has just failed. The pool keeps its place between rotations:
    // with domains A, B and C, a rotation that starts at [C] empties it here, refills it to [A, B,
    // C], chooses A and returns true, which makes rotate() pause before the re-run.
    workingPool_.erase(workingPool_.begin());
    bool wrapped = false;
    if (workingPool_.empty()) {
        workingPool_ = authorizationDomains_;
        ++currentLoop_;
        wrapped = true;
    }
    domain = workingPool_.front();
    log("Choose domain: " + domain + " on loop: " + std::to_string(currentLoop_));
    return wrapped;
}

AuthorizationDomainRotator::Ended AuthorizationDomainRotator::endLocked() {
    // Moves the waiting requests and the check handler out, so the caller can run them without the
    // lock and a new rotation starts with empty lists. workingPool_ is left alone, so the domain
    // reached stays the current one.
    Ended ended{std::exchange(requests_, {}), std::exchange(checkFailHandler_, {})};
    checkRequest_.reset();
    checkRequestId_.reset();
    // A pending pause still re-runs its request (a rotation ended by another request's success).
    checkPause_.reset();
    currentLoop_ = 0;
    triedDomains_ = 0;
    isRotatingDomain_ = false;
    return ended;
}

void AuthorizationDomainRotator::finishRotation() {
    Ended ended;
    {
        std::lock_guard lock(mutex_);
        // Makes a call outside a rotation harmless, with no delegate call and no log line.
        if (!isRotatingDomain_) return;
        ended = endLocked();
    }
    log("Finishing Rotation");
    for (const auto& waiting : ended.waiting) rerun(waiting.request);
    if (const auto delegate = this->delegate()) delegate->authorizationDomainRotatorDidFinishRotation(*this);
}

bool AuthorizationDomainRotator::finishRotationForCheckRequest(RequestId request) {
    FailHandler pausedFailHandler;
    {
        std::lock_guard lock(mutex_);
        if (!isRotatingDomain_ || checkRequestId_ != request) return false;
        // Between passes the request has no task whose cancellation would end it: it ends here,
        // and its re-run is dropped.
        if (const auto pause = std::exchange(checkPause_, nullptr)) {
            pause->cancelled = true;
            // Copied before finishRotation(), which takes the stored handler out and drops it
            // without calling it.
            pausedFailHandler = checkFailHandler_;
        }
    }
    finishRotation();
    if (pausedFailHandler)
        pausedFailHandler(std::vector{networkError(platform::makeURLError(platform::URLErrorCancelled))});
    return true;
}

bool AuthorizationDomainRotator::endPause(const std::shared_ptr<Pause>& pause) {
    std::lock_guard lock(mutex_);
    if (pause->cancelled) return false;
    // The rotation this pause belonged to may have ended and a newer one may have set its own
    // pause; that one must stay in place.
    if (checkPause_ == pause) checkPause_.reset();
    return true;
}

void AuthorizationDomainRotator::failRotation(Ended ended) {
    log("Rotation failed on every domain");
    if (const auto delegate = this->delegate()) {
        // The delegate hears that the rotation finished and then that it failed, both before any
        // fail handler runs.
        delegate->authorizationDomainRotatorDidFinishRotation(*this);
        delegate->authorizationDomainRotatorDidFailRotation(*this);
    }
    if (ended.checkFailHandler) ended.checkFailHandler(std::nullopt);
    for (const auto& waiting : ended.waiting) {
        if (waiting.failHandler) waiting.failHandler(std::nullopt);
    }
}

void AuthorizationDomainRotator::rerun(const std::shared_ptr<CancellableRequest>& request) {
    if (const auto authorization = std::dynamic_pointer_cast<AuthorizationRequest>(request)) {
        authorization->execute();
    } else if (const auto refresh = std::dynamic_pointer_cast<RefreshTokenRequest>(request)) {
        std::optional<std::string> token;
        // The refresh token is asked for at each re-run, so one changed during the rotation is
        // picked up.
        if (const auto delegate = this->delegate()) token = delegate->authorizationDomainRotatorRefreshToken(*this);
        refresh->execute(token.value_or(""));
    }
}

}  // namespace parlon
