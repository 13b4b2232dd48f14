#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/error/Error.h"
#include "platform/urlsession/HTTPURLResponse.h"
#include "platform/urlsession/URLRequest.h"

namespace platform {

class URLSession;
class URLSessionEngine;

enum class URLSessionTaskState { running, suspended, canceling, completed };

// One transfer of a session. Made suspended; `resume()` starts it. Ends exactly once: with
// success, an error, a cancellation or a time-out.
class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
public:
    enum class Kind { data, upload, download, stream };
    using Bytes = std::vector<std::uint8_t>;
    // Bytes (none when the body was empty or the task failed), the response when one arrived,
    // the error when the task failed.
    using CompletionHandler =
        std::function<void(std::optional<Bytes>, std::optional<HTTPURLResponse>, std::optional<Error>)>;

    ~URLSessionTask();
    URLSessionTask(const URLSessionTask&) = delete;
    URLSessionTask& operator=(const URLSessionTask&) = delete;

    // Unique in the process; never 0.
    std::uint64_t taskIdentifier() const { return identifier_; }
    Kind kind() const { return kind_; }
    const URLRequest& originalRequest() const { return request_; }

    // Hands the task to the session's worker; returns at once. Only the first call counts.
    void resume();
    // Marks the task and wakes the worker; returns at once. The task then ends with -999 later,
    // on the callback queue, never inside this call. Nothing after completion.
    void cancel();

    URLSessionTaskState state() const;
    // The head of the last answer (after redirects), once it arrived.
    std::optional<HTTPURLResponse> response() const;
    // The error the task ended with.
    std::optional<Error> error() const;
    // The URL in use now (the last redirect's target).
    URL currentURL() const;

    // For the session's engine only.
    struct Access;

private:
    friend struct Access;
    URLSessionTask(std::uint64_t identifier, Kind kind, URLRequest request, std::optional<Bytes> uploadBody,
                   CompletionHandler completion, std::weak_ptr<URLSession> session,
                   std::shared_ptr<URLSessionEngine> engine);

    const std::uint64_t identifier_;
    const Kind kind_;
    const URLRequest request_;
    const std::optional<Bytes> uploadBody_;
    const std::weak_ptr<URLSession> session_;
    const std::shared_ptr<URLSessionEngine> engine_;

    mutable std::mutex mutex_;
    URLSessionTaskState state_ = URLSessionTaskState::suspended;
    bool resumed_ = false;
    CompletionHandler completion_;
    std::optional<HTTPURLResponse> response_;
    std::optional<Error> error_;
    std::optional<URL> currentURL_;
};

}  // namespace platform
