#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/urlsession/URLRequest.h"
#include "platform/urlsession/URLSessionConfiguration.h"
#include "platform/urlsession/URLSessionDelegate.h"
#include "platform/urlsession/URLSessionTask.h"

namespace platform {

class DispatchQueue;
class URLSessionEngine;

// Makes tasks and runs them on one libcurl multi handle, driven by one worker thread of its
// own. Completion handlers run on the global pool, one block per completion; delegate
// callbacks run in order on the delegate queue.
class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    using Bytes = std::vector<std::uint8_t>;
    using CompletionHandler = URLSessionTask::CompletionHandler;

    // The process-wide session: default configuration, no delegate. Lives for the process.
    static std::shared_ptr<URLSession> shared();
    // Tests only: the configuration the shared session is made with; must come before the
    // first `shared()` (a fatal stop afterwards).
    static void setSharedConfigurationForTesting(URLSessionConfiguration configuration);

    // `delegateQueue` none: a serial queue of the session's own.
    static std::shared_ptr<URLSession> create(URLSessionConfiguration configuration,
                                              std::shared_ptr<URLSessionDelegate> delegate = nullptr,
                                              std::shared_ptr<DispatchQueue> delegateQueue = nullptr);

    // Cancels what is still running (each task still ends once, with -999) and lets the
    // worker thread end; never blocks.
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // Held strongly, as long as the session lives.
    const std::shared_ptr<URLSessionDelegate>& delegate() const { return delegate_; }
    const std::shared_ptr<DispatchQueue>& delegateQueue() const { return delegateQueue_; }
    const URLSessionConfiguration& configuration() const { return configuration_; }

    // Suspended tasks; `resume()` starts them.
    std::shared_ptr<URLSessionTask> dataTask(URLRequest request);
    std::shared_ptr<URLSessionTask> dataTask(URLRequest request, CompletionHandler completion);
    // The body to send is `bodyData` (the request's own body is not used).
    std::shared_ptr<URLSessionTask> uploadTask(URLRequest request, std::optional<Bytes> bodyData);
    std::shared_ptr<URLSessionTask> uploadTask(URLRequest request, std::optional<Bytes> bodyData,
                                               CompletionHandler completion);

private:
    URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate,
               std::shared_ptr<DispatchQueue> delegateQueue);
    std::shared_ptr<URLSessionTask> makeTask(URLSessionTask::Kind kind, URLRequest request,
                                             std::optional<Bytes> body, CompletionHandler completion);

    URLSessionConfiguration configuration_;
    std::shared_ptr<URLSessionDelegate> delegate_;
    std::shared_ptr<DispatchQueue> delegateQueue_;
    std::shared_ptr<URLSessionEngine> engine_;
};

}  // namespace platform
