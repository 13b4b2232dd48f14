#pragma once

#include <curl/curl.h>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/Error.h"
#include "platform/urlsession/HTTPCookieStorage.h"
#include "platform/urlsession/TrustAnchors.h"
#include "platform/urlsession/URLAuthenticationChallenge.h"
#include "platform/urlsession/URLSessionAuthChallengeDisposition.h"
#include "platform/urlsession/URLSessionConfiguration.h"

namespace platform {

class DispatchQueue;
class URLSession;
class URLSessionDelegate;
class URLSessionTask;

namespace detail {
class OrderedCallbackQueue;
struct Transfer;
}  // namespace detail

// The machinery under a session: one libcurl multi handle driven by one worker thread, which
// alone touches the multi handle, the easy handles and the connection pools. Callers only queue
// commands and wake the worker.
class URLSessionEngine : public std::enable_shared_from_this<URLSessionEngine> {
public:
    using DelegateCall = std::function<void(const std::shared_ptr<URLSession>&, URLSessionDelegate&)>;

    static std::shared_ptr<URLSessionEngine> create(const URLSessionConfiguration& configuration,
                                                    std::shared_ptr<DispatchQueue> delegateQueue,
                                                    bool hasDelegate);
    ~URLSessionEngine();

    // The session the delegate callbacks name; set once, right after the session is made.
    void attach(std::weak_ptr<URLSession> session);

    void start(std::shared_ptr<URLSessionTask> task);
    void cancel(std::shared_ptr<URLSessionTask> task);
    // Ends every task with -999 and lets the worker thread end. Never blocks.
    void shutdown();

    // ---- For transfers, on the worker thread.
    bool hasDelegate() const { return hasDelegate_; }
    // Queues a delegate callback in order; skipped when the session or its delegate is gone.
    void postDelegate(DelegateCall call);
    // Asks the delegate synchronously, waiting at most `bound` for its answer (a refusal when
    // none comes). Default handling without a delegate.
    URLSessionAuthChallengeDisposition askDelegate(const URLAuthenticationChallenge& challenge,
                                                   std::chrono::milliseconds bound);
    // Ends a task once: its handler on the global pool, or the delegate's completion callback.
    void complete(const std::shared_ptr<URLSessionTask>& task, std::optional<std::vector<std::uint8_t>> data,
                  const std::optional<Error>& error);

    const std::shared_ptr<HTTPCookieStorage>& cookieStorage() const { return cookieStorage_; }
    bool shouldSetCookies() const { return shouldSetCookies_; }
    // Read on first use: the system's bundle takes tens of milliseconds to parse, which a session
    // made at start-up would otherwise spend on the thread that shows the window.
    const std::expected<std::shared_ptr<const TrustAnchors>, Error>& anchors() const;

private:
    URLSessionEngine(const URLSessionConfiguration& configuration,
                     std::shared_ptr<DispatchQueue> delegateQueue, bool hasDelegate);
    void run();
    void submit(std::vector<std::shared_ptr<URLSessionTask>>& commands, std::shared_ptr<URLSessionTask> task);
    void begin(const std::shared_ptr<URLSessionTask>& task);
    void abort(const std::shared_ptr<URLSessionTask>& task);
    void collectFinished();
    void end(detail::Transfer& transfer, CURLcode result);
    void release(CURL* easy, CURLM* multi);
    CURLSH* poolFor(const std::string& key);

    const bool hasDelegate_;
    const bool shouldSetCookies_;
    const std::shared_ptr<HTTPCookieStorage> cookieStorage_;
    const std::optional<std::string> trustAnchorFile_;
    mutable std::once_flag anchorsLoaded_;
    mutable std::expected<std::shared_ptr<const TrustAnchors>, Error> anchors_;
    const std::shared_ptr<detail::OrderedCallbackQueue> delegateCallbacks_;

    // Guards the command lists, the session reference and the multi handle's existence (for
    // wake-ups from other threads).
    mutable std::mutex mutex_;
    std::weak_ptr<URLSession> session_;
    std::vector<std::shared_ptr<URLSessionTask>> starts_;
    std::vector<std::shared_ptr<URLSessionTask>> cancels_;
    bool stopping_ = false;
    bool stopped_ = false;
    CURLM* multi_ = nullptr;

    // Worker thread only.
    std::map<CURL*, std::unique_ptr<detail::Transfer>> transfers_;
    std::map<std::string, CURLSH*> pools_;
};

}  // namespace platform
