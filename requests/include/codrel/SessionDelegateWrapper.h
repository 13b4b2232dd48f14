/*
 * Receives the events of a URL session and passes them on to closures and a logger that the owner
 * sets. The session calls the overridden methods; body bytes gather in one store per data task,
 * and both the list of stores and the closures sit behind guards. Server-trust challenges are
 * answered from the pinning mode and certificate source given to `create`, which stay fixed for
 * the wrapper's life, while closures and logger may be replaced at any time. `UploadDispatcher`
 * reaches the upload-progress slot through the session provider.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codrel/PinningMode.h"
#include "codrel/ResultDataInfoStore.h"
#include "codrel/SessionDelegateWrapperLoggable.h"
#include "codrel/TrustDecision.h"
#include "platform/base/Guarded.h"
#include "platform/urlsession/URLSessionDelegate.h"

namespace codrel {

// The delegate of the sessions a provider makes: logs every event through `logger`, gathers
// each data task's bytes, reports upload progress, and decides server-trust challenges with
// its own pinning mode. The closures may be set from any thread.
class SessionDelegateWrapper : public platform::URLSessionDelegate,
                               public std::enable_shared_from_this<SessionDelegateWrapper> {
    // `std::make_shared` needs a public constructor, but outside code cannot name this token type,
    // so `create` is the way in. That keeps each instance owned by a `shared_ptr`, without which
    // `shared_from_this` throws `std::bad_weak_ptr`.
    struct Private {
        // `explicit` stops a caller from passing `{}` as the token without naming the type.
        explicit Private() = default;
    };

public:
    using Bytes = std::vector<std::uint8_t>;
    using ResponseCompletion = std::function<void(
        std::optional<Bytes>, std::optional<platform::HTTPURLResponse>, std::optional<platform::Error>)>;
    using ProgressHandler = std::function<void(float)>;
    using BackgroundEventsHandler = std::function<void(const std::shared_ptr<platform::URLSession>&)>;

    static std::shared_ptr<SessionDelegateWrapper> create(
        PinningMode pinningMode, ShippedCertificates shipped = mainBundleCertificates());
    SessionDelegateWrapper(Private, PinningMode pinningMode, ShippedCertificates shipped);

    // Kept for the owner; the wrapper never calls it.
    BackgroundEventsHandler sessionDidFinishEventsForBackgroundURLSession() const {
        return sessionDidFinishEventsForBackgroundURLSession_.get();
    }
    void setSessionDidFinishEventsForBackgroundURLSession(BackgroundEventsHandler handler) {
        sessionDidFinishEventsForBackgroundURLSession_.set(std::move(handler));
    }
    // Called with everything received so far at each chunk of a task, and once more with the
    // error when the task fails.
    ResponseCompletion dataTaskResponseCompletion() const { return dataTaskResponseCompletion_.get(); }
    void setDataTaskResponseCompletion(ResponseCompletion completion) {
        dataTaskResponseCompletion_.set(std::move(completion));
    }
    // Called before a response is cached.
    ResponseCompletion casheResponseCompletion() const { return casheResponseCompletion_.get(); }
    void setCasheResponseCompletion(ResponseCompletion completion) {
        casheResponseCompletion_.set(std::move(completion));
    }
    ProgressHandler uploadProgressHandller() const { return uploadProgressHandller_.get(); }
    // There is one slot per wrapper. `UploadDispatcher::setProgressHandler` writes it, so when two
    // dispatchers share a provider's wrapper, the later handler replaces the earlier one here; an
    // empty handler clears the slot.
    void setUploadProgressHandller(ProgressHandler handler) {
        uploadProgressHandller_.set(std::move(handler));
    }
    // Held weakly.
    std::shared_ptr<SessionDelegateWrapperLoggable> logger() const { return logger_.get().lock(); }
    // The caller must keep the logger alive elsewhere: once its last owner is gone, `logger()`
    // returns null. Passing null detaches the current logger.
    void setLogger(const std::shared_ptr<SessionDelegateWrapperLoggable>& logger) { logger_.set(logger); }

    const PinningMode& pinningMode() const { return pinningMode_; }

    // The class and the address: "<Codrel.SessionDelegateWrapper: 0x…>".
    std::string description() const;

    void didBecomeInvalid(const SessionPtr& session, const std::optional<platform::Error>& error) override;
    // Decided at once, on the calling thread: the handshake waits for it.
    void didReceiveChallenge(
        const SessionPtr& session, const platform::URLAuthenticationChallenge& challenge,
        std::function<void(platform::URLSessionAuthChallengeDisposition)> completion) override;
    void taskIsWaitingForConnectivity(const SessionPtr& session, const TaskPtr& task) override;
    // No completion comes with a redirect and the new request is const, so this call can observe
    // the redirect but cannot refuse or rewrite it through its arguments.
    void willPerformHTTPRedirection(const SessionPtr& session, const TaskPtr& task,
                                    const platform::HTTPURLResponse& response,
                                    const platform::URLRequest& newRequest) override;
    void didSendBodyData(const SessionPtr& session, const TaskPtr& task, std::int64_t bytesSent,
                         std::int64_t totalBytesSent, std::int64_t totalBytesExpectedToSend) override;
    void didCompleteWithError(const SessionPtr& session, const TaskPtr& task,
                              const std::optional<platform::Error>& error) override;
    void didReceiveResponse(const SessionPtr& session, const TaskPtr& dataTask,
                            const platform::HTTPURLResponse& response,
                            std::function<void(platform::URLSessionResponseDisposition)> completion) override;
    void didBecomeDownloadTask(const SessionPtr& session, const TaskPtr& dataTask,
                               const TaskPtr& downloadTask) override;
    void didBecomeStreamTask(const SessionPtr& session, const TaskPtr& dataTask,
                             const TaskPtr& streamTask) override;
    void didReceiveData(const SessionPtr& session, const TaskPtr& dataTask, const Bytes& data) override;
    void willCacheResponse(
        const SessionPtr& session, const TaskPtr& dataTask,
        const platform::CachedURLResponse& proposedResponse,
        std::function<void(std::optional<platform::CachedURLResponse>)> completion) override;
    void didFinishDownloadingTo(const SessionPtr& session, const TaskPtr& downloadTask,
                                const platform::URL& location) override;
    void didWriteData(const SessionPtr& session, const TaskPtr& downloadTask, std::int64_t bytesWritten,
                      std::int64_t totalBytesWritten, std::int64_t totalBytesExpectedToWrite) override;
    void didResumeAtOffset(const SessionPtr& session, const TaskPtr& downloadTask, std::int64_t fileOffset,
                           std::int64_t expectedTotalBytes) override;

private:
    void log(const std::string& message) const;

    // Const, so it is read without a guard. A configuration's mode is a separate value: calling
    // `setPinningMode` there does not alter this one.
    const PinningMode pinningMode_;
    // A source rather than the certificates themselves: with the default one, each call reads the
    // main bundle again.
    const ShippedCertificates shipped_;

    // `ResultDataInfoStore` has no lock of its own, so its entries, and not just the list, must be
    // touched under this guard. `append` adds at the end: chunks of 10 and then 5 bytes leave 15
    // in a task's store.
    platform::Guarded<std::vector<std::shared_ptr<ResultDataInfoStore>>> resultsDataInfoStore_;
    platform::Guarded<BackgroundEventsHandler> sessionDidFinishEventsForBackgroundURLSession_;
    platform::Guarded<ResponseCompletion> dataTaskResponseCompletion_;
    platform::Guarded<ResponseCompletion> casheResponseCompletion_;
    platform::Guarded<ProgressHandler> uploadProgressHandller_;
    platform::Guarded<std::weak_ptr<SessionDelegateWrapperLoggable>> logger_;
};

}  // namespace codrel
