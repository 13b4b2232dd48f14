/*
 * Holds the state of one task and passes its start and cancellation to the engine. resume and
 * cancel change the state under mutex_ and then submit the task; the engine reports back through
 * Access, whose finish settles the outcome once. The same mutex guards the response, error,
 * current URL and completion handler, so they can be read from any thread.
 */
#include "platform/urlsession/URLSessionTask.h"

#include <atomic>

#include "TaskAccess.h"
#include "URLSessionEngine.h"

namespace platform {

namespace {

std::uint64_t nextTaskIdentifier() {
    // One counter serves the whole process, so identifiers are unique across sessions, and the
    // first is 1.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

}  // namespace

URLSessionTask::URLSessionTask(std::uint64_t identifier, Kind kind, URLRequest request,
                               std::optional<Bytes> uploadBody, CompletionHandler completion,
                               std::weak_ptr<URLSession> session, std::shared_ptr<URLSessionEngine> engine)
    : identifier_(identifier),
      kind_(kind),
      request_(std::move(request)),
      uploadBody_(std::move(uploadBody)),
      session_(std::move(session)),
      engine_(std::move(engine)),
      completion_(std::move(completion)) {}

URLSessionTask::~URLSessionTask() = default;

void URLSessionTask::resume() {
    {
        std::lock_guard lock(mutex_);
        // A second resume does nothing, and neither does one after cancel, since the state has
        // then left suspended.
        if (resumed_ || state_ != URLSessionTaskState::suspended) {
            return;
        }
        resumed_ = true;
        state_ = URLSessionTaskState::running;
    }
    // Called without the lock: if the worker has ended, the engine completes the task on this very
    // thread, and finish would block on a mutex_ still held here.
    engine_->start(shared_from_this());
}

void URLSessionTask::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (state_ == URLSessionTaskState::completed || state_ == URLSessionTaskState::canceling) {
            return;
        }
        state_ = URLSessionTaskState::canceling;
    }
    // Also submitted for a task that was never resumed; the engine finds no transfer for it and
    // just completes it as cancelled.
    engine_->cancel(shared_from_this());
}

URLSessionTaskState URLSessionTask::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::optional<HTTPURLResponse> URLSessionTask::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

std::optional<Error> URLSessionTask::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

URL URLSessionTask::currentURL() const {
    std::lock_guard lock(mutex_);
    // The request's own URL stands in until setCurrentURL has been called.
    return currentURL_.value_or(request_.url());
}

std::shared_ptr<URLSessionTask> URLSessionTask::Access::make(Kind kind, URLRequest request,
                                                             std::optional<Bytes> uploadBody,
                                                             CompletionHandler completion,
                                                             std::weak_ptr<URLSession> session,
                                                             std::shared_ptr<URLSessionEngine> engine) {
    return std::shared_ptr<URLSessionTask>(new URLSessionTask(nextTaskIdentifier(), kind, std::move(request),
                                                              std::move(uploadBody), std::move(completion),
                                                              std::move(session), std::move(engine)));
}

bool URLSessionTask::Access::hasCompletionHandler(const URLSessionTask& task) {
    std::lock_guard lock(task.mutex_);
    return static_cast<bool>(task.completion_);
}

// True only between cancel and finish; a completed task gives false even if it was cancelled.
bool URLSessionTask::Access::isCanceling(const URLSessionTask& task) {
    std::lock_guard lock(task.mutex_);
    return task.state_ == URLSessionTaskState::canceling;
}

void URLSessionTask::Access::setResponse(URLSessionTask& task, HTTPURLResponse response) {
    std::lock_guard lock(task.mutex_);
    task.response_ = std::move(response);
}

void URLSessionTask::Access::setCurrentURL(URLSessionTask& task, URL url) {
    std::lock_guard lock(task.mutex_);
    task.currentURL_ = std::move(url);
}

// The first call settles the task and returns its handler, which may be an empty function; later
// calls return no value and leave the stored error alone. If a transfer finishes while a cancel is
// queued, the transfer's result stands and the cancel that follows changes nothing.
std::optional<URLSessionTask::CompletionHandler> URLSessionTask::Access::finish(
    URLSessionTask& task, const std::optional<Error>& error) {
    std::lock_guard lock(task.mutex_);
    if (task.state_ == URLSessionTaskState::completed) {
        return std::nullopt;
    }
    task.state_ = URLSessionTaskState::completed;
    task.error_ = error;
    // Released here, so that what the handler captured does not outlive the task's end.
    return std::exchange(task.completion_, nullptr);
}

}  // namespace platform
