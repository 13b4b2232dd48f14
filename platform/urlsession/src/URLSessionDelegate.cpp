/*
 * Default bodies for the callbacks of a session delegate, so that a delegate needs code only for
 * the events it cares about. Plain notifications do nothing. The three callbacks that receive a
 * completion function call it before returning, because their caller expects an answer.
 */
#include "platform/urlsession/URLSessionDelegate.h"

namespace platform {

void URLSessionDelegate::didBecomeInvalid(const SessionPtr&, const std::optional<Error>&) {}

void URLSessionDelegate::didReceiveChallenge(
    const SessionPtr&, const URLAuthenticationChallenge&,
    std::function<void(URLSessionAuthChallengeDisposition)> completion) {
    // The engine's askDelegate blocks until this answer arrives or its time bound passes, and then
    // counts silence as a cancelled challenge. A body that failed to call completion would hold up
    // the calling thread and end in a refusal.
    completion(URLSessionAuthChallengeDisposition::performDefaultHandling);
}

void URLSessionDelegate::didFinishEventsForBackgroundSession(const SessionPtr&) {}

void URLSessionDelegate::taskIsWaitingForConnectivity(const SessionPtr&, const TaskPtr&) {}

// Has no completion function, so it reports a redirection without being able to answer it.
void URLSessionDelegate::willPerformHTTPRedirection(const SessionPtr&, const TaskPtr&, const HTTPURLResponse&,
                                                    const URLRequest&) {}

void URLSessionDelegate::didSendBodyData(const SessionPtr&, const TaskPtr&, std::int64_t, std::int64_t,
                                         std::int64_t) {}

void URLSessionDelegate::didCompleteWithError(const SessionPtr&, const TaskPtr&,
                                              const std::optional<Error>&) {}

void URLSessionDelegate::didReceiveResponse(const SessionPtr&, const TaskPtr&, const HTTPURLResponse&,
                                            std::function<void(URLSessionResponseDisposition)> completion) {
    completion(URLSessionResponseDisposition::allow);
}

void URLSessionDelegate::didBecomeDownloadTask(const SessionPtr&, const TaskPtr&, const TaskPtr&) {}

void URLSessionDelegate::didBecomeStreamTask(const SessionPtr&, const TaskPtr&, const TaskPtr&) {}

void URLSessionDelegate::didReceiveData(const SessionPtr&, const TaskPtr&, const Bytes&) {}

void URLSessionDelegate::willCacheResponse(const SessionPtr&, const TaskPtr&,
                                           const CachedURLResponse& proposedResponse,
                                           std::function<void(std::optional<CachedURLResponse>)> completion) {
    // Hands the proposed response back unchanged; the optional also allows an answer without a
    // response.
    completion(proposedResponse);
}

void URLSessionDelegate::didFinishDownloadingTo(const SessionPtr&, const TaskPtr&, const URL&) {}

void URLSessionDelegate::didWriteData(const SessionPtr&, const TaskPtr&, std::int64_t, std::int64_t,
                                      std::int64_t) {}

void URLSessionDelegate::didResumeAtOffset(const SessionPtr&, const TaskPtr&, std::int64_t, std::int64_t) {}

}  // namespace platform
