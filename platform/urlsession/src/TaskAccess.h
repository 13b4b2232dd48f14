#pragma once

#include <memory>
#include <optional>

#include "platform/urlsession/URLSessionTask.h"

namespace platform {

// What the session and its engine may do with a task beyond its public face.
struct URLSessionTask::Access {
    static std::shared_ptr<URLSessionTask> make(Kind kind, URLRequest request,
                                                std::optional<Bytes> uploadBody, CompletionHandler completion,
                                                std::weak_ptr<URLSession> session,
                                                std::shared_ptr<URLSessionEngine> engine);

    static const std::optional<Bytes>& uploadBody(const URLSessionTask& task) { return task.uploadBody_; }
    static bool hasCompletionHandler(const URLSessionTask& task);
    static bool isCanceling(const URLSessionTask& task);
    static void setResponse(URLSessionTask& task, HTTPURLResponse response);
    static void setCurrentURL(URLSessionTask& task, URL url);

    // Ends the task: no value when it has ended before; otherwise its completion handler
    // (empty for a task that reports to the delegate).
    static std::optional<CompletionHandler> finish(URLSessionTask& task, const std::optional<Error>& error);
};

}  // namespace platform
