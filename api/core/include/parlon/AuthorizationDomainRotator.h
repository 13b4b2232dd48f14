#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "parlon/AuthorizationDomainRotatorDelegate.h"
#include "parlon/CancellableRequest.h"
#include "parlon/RequestManagerDelegate.h"
#include "platform/dispatch/DispatchQueue.h"

namespace parlon {

// Moves authorization requests to the next domain of the pool when their domain fails. The
// request whose failure starts a rotation (the check request) runs again on each next domain;
// other authorization requests that fail meanwhile wait, and run again when an authorization
// request finishes. Where a pass wraps past the end of the list it pauses 120 seconds.
//
// A rotation tries each configured domain once, the one it started on included: when the next
// domain would be one it already tried, it ends, the delegate hears the finish and then the
// failure, and the check request and every waiting request fail with their last errors. So a
// sign-in against a dead pool ends, and nothing waits for ever.
class AuthorizationDomainRotator : public bedrune::Loggable<AuthorizationDomainRotator>,
                                   public std::enable_shared_from_this<AuthorizationDomainRotator> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "AuthorizationDomainRotator";
    static constexpr int kLoopPause = 120;

    using FailHandler = RequestManagerDelegate::FailHandler;

    // An empty list is a programming error.
    static std::shared_ptr<AuthorizationDomainRotator> create(std::vector<std::string> authorizationDomains);

    AuthorizationDomainRotator(Private, std::vector<std::string> authorizationDomains);
    AuthorizationDomainRotator(const AuthorizationDomainRotator&) = delete;
    AuthorizationDomainRotator& operator=(const AuthorizationDomainRotator&) = delete;

    // A failed authorization or refresh-token request, with the fail handler of its run.
    void rotate(const std::shared_ptr<CancellableRequest>& request, FailHandler failHandler);
    // Ends a rotation: the waiting requests run again on the domain in use. Nothing without one.
    void finishRotation();
    // Ends the rotation as `finishRotation` does when the request is its check request (the
    // request was cancelled); true when it was. A check request waiting out the pause between
    // passes then completes with the cancellation error, and is not run again.
    bool finishRotationForCheckRequest(RequestId request);

    std::vector<std::string> authorizationDomains() const;
    std::vector<std::string> workingPool() const;
    // Replaces both lists; a rotation under way goes on over the new ones. An empty list is a
    // programming error.
    void setDomains(const std::vector<std::string>& domains);
    // The domain in use: the first of the working pool.
    std::string currentDomain() const;
    bool isRotatingDomain() const;

    // Runs the re-run that follows a pause.
    const std::shared_ptr<platform::DispatchQueue>& pauseQueue() const { return pauseQueue_; }

    std::shared_ptr<AuthorizationDomainRotatorDelegate> delegate() const;
    void setDelegate(std::weak_ptr<AuthorizationDomainRotatorDelegate> delegate);

private:
    struct Waiting {
        std::shared_ptr<CancellableRequest> request;
        FailHandler failHandler;
    };
    // What a rotation leaves behind when it ends.
    struct Ended {
        std::vector<Waiting> waiting;
        FailHandler checkFailHandler;
    };

    // The pause before a check request's next pass.
    struct Pause {
        bool cancelled = false;  // under the rotator's lock
    };

    // Under the lock: takes the next domain; false when the working pool wrapped.
    bool nextDomainLocked(std::string& domain);
    Ended endLocked();
    void failRotation(Ended ended);
    void rerun(const std::shared_ptr<CancellableRequest>& request);
    // Whether the pause's re-run is still wanted; it is no longer pending either way.
    bool endPause(const std::shared_ptr<Pause>& pause);

    const std::shared_ptr<platform::DispatchQueue> pauseQueue_;
    mutable std::mutex mutex_;
    std::vector<std::string> authorizationDomains_;
    std::vector<std::string> workingPool_;
    int currentLoop_ = 0;
    std::vector<Waiting> requests_;
    std::weak_ptr<CancellableRequest> checkRequest_;
    std::optional<RequestId> checkRequestId_;
    FailHandler checkFailHandler_;
    // The check request's pending pause, if it waits for one.
    std::shared_ptr<Pause> checkPause_;
    // Domains this rotation has tried, the one it started on included.
    std::size_t triedDomains_ = 0;
    bool isRotatingDomain_ = false;
    std::weak_ptr<AuthorizationDomainRotatorDelegate> delegate_;
};

}  // namespace parlon
