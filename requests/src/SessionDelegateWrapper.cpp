/*
 * Answers a URL session's delegate callbacks by logging each one and passing some of them on to
 * handlers. Body data gathers per task in resultsDataInfoStore_: didReceiveData adds an entry with
 * a task's first piece and hands on what has gathered, and didCompleteWithError drops the entry by
 * the same task identifier. Authentication challenges go through decideTrust with the pinningMode_
 * and shipped_ given at creation. A handler is fetched when its event arrives and skipped when
 * empty, so a session with no handlers set still gets its answers.
 */
#include "codrel/SessionDelegateWrapper.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/urlsession/URLSessionTask.h"

namespace codrel {

namespace {

using Stores = std::vector<std::shared_ptr<ResultDataInfoStore>>;

// A number as logs print it: the shortest form that reads back, with ".0" on whole numbers.
template <class Number>
std::string numberText(Number value) {
    char buffer[64];
    // to_chars writes no terminating zero, so the text is cut at end; on a failure it starts out
    // empty.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // A dot, an exponent, or the n in inf and nan leaves the text as it is: 0.25 stays 0.25, while
    // 1 becomes 1.0.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

// Domain NSURLErrorDomain, code -1009 and description offline print as Optional(Error
// Domain=NSURLErrorDomain Code=-1009 "offline").
std::string optionalErrorText(const std::optional<platform::Error>& error) {
    if (!error) return "nil";
    return "Optional(Error Domain=" + error->domain() + " Code=" + std::to_string(error->code()) + " \"" +
           error->description() + "\")";
}

}  // namespace

std::shared_ptr<SessionDelegateWrapper> SessionDelegateWrapper::create(PinningMode pinningMode,
                                                                       ShippedCertificates shipped) {
    return std::make_shared<SessionDelegateWrapper>(Private(), std::move(pinningMode), std::move(shipped));
}

SessionDelegateWrapper::SessionDelegateWrapper(Private, PinningMode pinningMode, ShippedCertificates shipped)
    : pinningMode_(std::move(pinningMode)), shipped_(std::move(shipped)) {}

std::string SessionDelegateWrapper::description() const {
    std::ostringstream text;
    text << "<Codrel.SessionDelegateWrapper: " << static_cast<const void*>(this) << ">";
    return text.str();
}

void SessionDelegateWrapper::log(const std::string& message) const {
    // The sink is fetched once, so the object tested is the object used; without one the line is
    // never put together.
    if (const auto sink = logger()) sink->log("[" + description() + "]: " + message);
}

void SessionDelegateWrapper::didBecomeInvalid(const SessionPtr&, const std::optional<platform::Error>&) {
    log("didBecomeInvalidWithError");
}

void SessionDelegateWrapper::didReceiveChallenge(
    const SessionPtr&, const platform::URLAuthenticationChallenge& challenge,
    std::function<void(platform::URLSessionAuthChallengeDisposition)> completion) {
    log("URLAuthenticationChallenge");
    const auto& space = challenge.protectionSpace;
    // The trust may be null, which decideTrust answers with default handling rather than a
    // refusal.
    const auto disposition =
        decideTrust(space.host, space.authenticationMethod, space.serverTrust.get(), pinningMode_, shipped_);
    if (completion) completion(challengeDisposition(disposition));
}

void SessionDelegateWrapper::taskIsWaitingForConnectivity(const SessionPtr&, const TaskPtr&) {
    log("taskIsWaitingForConnectivity");
}

void SessionDelegateWrapper::willPerformHTTPRedirection(const SessionPtr&, const TaskPtr&,
                                                        const platform::HTTPURLResponse& response,
                                                        const platform::URLRequest& newRequest) {
    log("task session redirect from " + response.url().absoluteString() + " to " +
        newRequest.url().absoluteString());
}

void SessionDelegateWrapper::didSendBodyData(const SessionPtr&, const TaskPtr&, std::int64_t,
                                             std::int64_t totalBytesSent,
                                             std::int64_t totalBytesExpectedToSend) {
    // Both counts are converted before dividing, since integer division would give 0 until the
    // last byte: 50 of 200 gives 0.25.
    const float progress = static_cast<float>(totalBytesSent) / static_cast<float>(totalBytesExpectedToSend);
    log("Upload progress: " + numberText(progress));
    if (const auto handler = uploadProgressHandller()) handler(progress);
}

void SessionDelegateWrapper::didCompleteWithError(const SessionPtr&, const TaskPtr& task,
                                                  const std::optional<platform::Error>& error) {
    log("didCompleteWithError " + optionalErrorText(error));
    // Only a failure reaches the completion from here, with no data; received bytes were already
    // handed over by didReceiveData.
    if (error) {
        if (const auto completion = dataTaskResponseCompletion())
            completion(std::nullopt, task->response(), error);
    }
    // The entry goes whether the task failed or not. Without this the list would keep the bytes of
    // finished tasks, and a later task with the same identifier would add to them. A task that
    // received no data has no entry, and then nothing is erased.
    resultsDataInfoStore_.with([&](Stores& stores) {
        std::erase_if(stores,
                      [&](const auto& entry) { return entry->taskIdentifier() == task->taskIdentifier(); });
    });
}

void SessionDelegateWrapper::didReceiveResponse(
    const SessionPtr&, const TaskPtr&, const platform::HTTPURLResponse&,
    std::function<void(platform::URLSessionResponseDisposition)> completion) {
    log("ResponseDisposition");
    // Every response is allowed, whatever its status, so error bodies are received too.
    if (completion) completion(platform::URLSessionResponseDisposition::allow);
}

void SessionDelegateWrapper::didBecomeDownloadTask(const SessionPtr&, const TaskPtr&, const TaskPtr&) {
    log("downloadTask");
}

void SessionDelegateWrapper::didBecomeStreamTask(const SessionPtr&, const TaskPtr&, const TaskPtr&) {
    log("streamTask");
}

void SessionDelegateWrapper::didReceiveData(const SessionPtr&, const TaskPtr& dataTask, const Bytes& data) {
    log("didReceive data");
    // The bytes are returned by value, so the completion below works on its own copy and runs
    // after the access to the list has ended.
    Bytes received = resultsDataInfoStore_.with([&](Stores& stores) {
        auto entry = std::ranges::find_if(
            stores, [&](const auto& store) { return store->taskIdentifier() == dataTask->taskIdentifier(); });
        if (entry == stores.end()) {
            // Inserting may move the vector's elements and invalidate entry, so it is set again
            // from the iterator that insert returns.
            entry = stores.insert(stores.end(), ResultDataInfoStore::create(dataTask->taskIdentifier()));
        }
        (*entry)->append(data);
        return (*entry)->data();
    });
    const auto completion = dataTaskResponseCompletion();
    // Called for each piece, with everything the task's store holds after the append and not just
    // the new piece, so a handler must expect several calls for one task.
    if (completion) completion(std::move(received), dataTask->response(), dataTask->error());
}

void SessionDelegateWrapper::willCacheResponse(
    const SessionPtr&, const TaskPtr& dataTask, const platform::CachedURLResponse& proposedResponse,
    std::function<void(std::optional<platform::CachedURLResponse>)> completion) {
    log("willCacheResponse");
    // This handler only observes: the answer to the session below is the proposed response
    // unchanged, with or without a handler.
    if (const auto cached = casheResponseCompletion()) {
        cached(proposedResponse.data, proposedResponse.response, dataTask->error());
    }
    if (completion) completion(proposedResponse);
}

void SessionDelegateWrapper::didFinishDownloadingTo(const SessionPtr&, const TaskPtr&,
                                                    const platform::URL& location) {
    log("Finished downloading to " + location.absoluteString());
}

void SessionDelegateWrapper::didWriteData(const SessionPtr&, const TaskPtr&, std::int64_t,
                                          std::int64_t totalBytesWritten,
                                          std::int64_t totalBytesExpectedToWrite) {
    // Computed in double, unlike the upload's float, so one third logs as 0.3333333333333333 here
    // and as 0.33333334 there. It goes to the log only, not to a handler.
    const double progress =
        static_cast<double>(totalBytesWritten) / static_cast<double>(totalBytesExpectedToWrite);
    log("Download Progress: " + numberText(progress));
}

void SessionDelegateWrapper::didResumeAtOffset(const SessionPtr&, const TaskPtr&, std::int64_t,
                                               std::int64_t) {
    log("didResumeAtOffset");
}

}  // namespace codrel
