/*
 * Gathers a response body in memory and reports one outcome when the task completes. A refused
 * status or an oversized body is noted in stopped_ and the transfer cancelled, but the report
 * itself still waits for the completion callback.
 */
#include "CappedDownload.h"

#include "platform/urlsession/URLSessionTask.h"

namespace platform {

CappedDownload::CappedDownload(std::uint64_t limit, std::shared_ptr<URLSessionDelegate> trust, Done done)
    : limit_(limit), trust_(std::move(trust)), done_(std::move(done)) {}

void CappedDownload::didReceiveChallenge(const SessionPtr& session,
                                         const URLAuthenticationChallenge& challenge,
                                         std::function<void(URLSessionAuthChallengeDisposition)> completion) {
    if (trust_) return trust_->didReceiveChallenge(session, challenge, std::move(completion));
    URLSessionDelegate::didReceiveChallenge(session, challenge, std::move(completion));
}

void CappedDownload::didReceiveResponse(const SessionPtr&, const TaskPtr&, const HTTPURLResponse& response,
                                        std::function<void(URLSessionResponseDisposition)> completion) {
    if (response.statusCode() / 100 == 2) return completion(URLSessionResponseDisposition::allow);
    stopped_ = Outcome::failed;
    completion(URLSessionResponseDisposition::cancel);
}

void CappedDownload::didReceiveData(const SessionPtr&, const TaskPtr& dataTask, const Bytes& data) {
    if (stopped_) return;
    // Subtracting cannot wrap, because body_ never grows past limit_. With a limit of 10 and 8
    // bytes held, a chunk of 2 fits and a chunk of 3 stops the transfer.
    if (data.size() > limit_ - body_.size()) {
        stopped_ = Outcome::tooLarge;
        body_ = {};
        dataTask->cancel();
        return;
    }
    body_.insert(body_.end(), data.begin(), data.end());
}

void CappedDownload::didCompleteWithError(const SessionPtr&, const TaskPtr&,
                                          const std::optional<Error>& error) {
    if (!done_) return;
    // The recorded reason comes before the error, since a cancelled task completes with an error
    // too and tooLarge would otherwise turn into failed.
    const Outcome outcome = stopped_.value_or(error ? Outcome::failed : Outcome::complete);
    auto done = std::exchange(done_, nullptr);
    done(outcome, outcome == Outcome::complete ? std::move(body_) : Bytes{});
}

}  // namespace platform
