#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/error/Error.h"
#include "platform/urlsession/CachedURLResponse.h"
#include "platform/urlsession/HTTPURLResponse.h"
#include "platform/urlsession/URL.h"
#include "platform/urlsession/URLAuthenticationChallenge.h"
#include "platform/urlsession/URLRequest.h"
#include "platform/urlsession/URLSessionAuthChallengeDisposition.h"
#include "platform/urlsession/URLSessionResponseDisposition.h"

namespace platform {

class URLSession;
class URLSessionTask;

// Session, task, data-task and download-task events. Every callback has a default that does
// nothing (or answers the platform's default); a delegate overrides what it needs.
//
// Callbacks run in order on the session's delegate queue, except the authentication
// challenge: it is asked synchronously on the session's worker thread during the TLS
// handshake, and its completion must be called without waiting for another queue (the worker
// waits for it, bounded by the request's time-out).
//
// Tasks made with a completion handler skip the response, data and completion callbacks
// (their outcome goes to the handler); challenges, redirects and upload progress still come.
// libcurl never converts tasks, caches responses or waits for connectivity: those callbacks
// exist for delegates that serve other sessions and are called directly.
class URLSessionDelegate {
public:
    virtual ~URLSessionDelegate() = default;

    using Bytes = std::vector<std::uint8_t>;
    using SessionPtr = std::shared_ptr<URLSession>;
    using TaskPtr = std::shared_ptr<URLSessionTask>;

    // Session.
    virtual void didBecomeInvalid(const SessionPtr& session, const std::optional<Error>& error);
    virtual void didReceiveChallenge(const SessionPtr& session, const URLAuthenticationChallenge& challenge,
                                     std::function<void(URLSessionAuthChallengeDisposition)> completion);
    virtual void didFinishEventsForBackgroundSession(const SessionPtr& session);

    // Task.
    virtual void taskIsWaitingForConnectivity(const SessionPtr& session, const TaskPtr& task);
    // A redirect libcurl follows; it goes to `newRequest`'s URL. Informational: libcurl has
    // already decided (at most 16 hops; never from https to http).
    virtual void willPerformHTTPRedirection(const SessionPtr& session, const TaskPtr& task,
                                            const HTTPURLResponse& response, const URLRequest& newRequest);
    // Only once the total is known (never 0 of 0).
    virtual void didSendBodyData(const SessionPtr& session, const TaskPtr& task, std::int64_t bytesSent,
                                 std::int64_t totalBytesSent, std::int64_t totalBytesExpectedToSend);
    virtual void didCompleteWithError(const SessionPtr& session, const TaskPtr& task,
                                      const std::optional<Error>& error);

    // Data task. The disposition is advisory: `cancel` cancels the task, anything else goes on.
    virtual void didReceiveResponse(const SessionPtr& session, const TaskPtr& dataTask,
                                    const HTTPURLResponse& response,
                                    std::function<void(URLSessionResponseDisposition)> completion);
    virtual void didBecomeDownloadTask(const SessionPtr& session, const TaskPtr& dataTask,
                                       const TaskPtr& downloadTask);
    virtual void didBecomeStreamTask(const SessionPtr& session, const TaskPtr& dataTask,
                                     const TaskPtr& streamTask);
    virtual void didReceiveData(const SessionPtr& session, const TaskPtr& dataTask, const Bytes& data);
    virtual void willCacheResponse(const SessionPtr& session, const TaskPtr& dataTask,
                                   const CachedURLResponse& proposedResponse,
                                   std::function<void(std::optional<CachedURLResponse>)> completion);

    // Download task.
    virtual void didFinishDownloadingTo(const SessionPtr& session, const TaskPtr& downloadTask,
                                        const URL& location);
    virtual void didWriteData(const SessionPtr& session, const TaskPtr& downloadTask,
                              std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                              std::int64_t totalBytesExpectedToWrite);
    virtual void didResumeAtOffset(const SessionPtr& session, const TaskPtr& downloadTask,
                                   std::int64_t fileOffset, std::int64_t expectedTotalBytes);
};

}  // namespace platform
