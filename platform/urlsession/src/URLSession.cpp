/*
 * Creates URL sessions and the tasks that belong to them. A session joins its configuration,
 * delegate and callback queue to a URLSessionEngine that runs the transfers, and makeTask builds
 * each data or upload task around that same engine. The process-wide shared session is made on
 * first use through create, like the others. Destroying a session shuts its engine down.
 */
#include "platform/urlsession/URLSession.h"

#include <mutex>

#include "TaskAccess.h"
#include "URLSessionEngine.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"

namespace platform {

namespace {

// The mutex guards both other fields. The configuration is an override that counts only until the
// session has been made from it.
struct SharedSessionState {
    std::mutex mutex;
    std::optional<URLSessionConfiguration> configuration;
    std::shared_ptr<URLSession> session;
};

SharedSessionState& sharedState() {
    // Never destroyed: the shared session and its worker live until the process ends.
    static auto* state = new SharedSessionState();
    return *state;
}

}  // namespace

std::shared_ptr<URLSession> URLSession::shared() {
    auto& state = sharedState();
    std::lock_guard lock(state.mutex);
    if (!state.session) {
        // Made under the lock, so that threads asking at the same moment get one and the same
        // session.
        state.session = create(state.configuration.value_or(URLSessionConfiguration::defaultConfiguration()));
    }
    return state.session;
}

void URLSession::setSharedConfigurationForTesting(URLSessionConfiguration configuration) {
    auto& state = sharedState();
    std::lock_guard lock(state.mutex);
    // The session has already copied its settings into its engine, so a later override would have
    // no effect.
    if (state.session) {
        fatal("The shared URL session is in use; its configuration can no longer change");
    }
    state.configuration = std::move(configuration);
}

std::shared_ptr<URLSession> URLSession::create(URLSessionConfiguration configuration,
                                               std::shared_ptr<URLSessionDelegate> delegate,
                                               std::shared_ptr<DispatchQueue> delegateQueue) {
    if (!delegateQueue) {
        delegateQueue = DispatchQueue::serial("URLSession.delegateQueue");
    }
    std::shared_ptr<URLSession> session(
        new URLSession(std::move(configuration), std::move(delegate), std::move(delegateQueue)));
    // Has to follow construction: a weak reference to the session exists only once a shared_ptr
    // owns it, so the constructor cannot do this.
    session->engine_->attach(session);
    return session;
}

// The engine is built from the members because the parameters have been moved from by then; this
// relies on those members being declared before engine_.
URLSession::URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate,
                       std::shared_ptr<DispatchQueue> delegateQueue)
    : configuration_(std::move(configuration)),
      delegate_(std::move(delegate)),
      delegateQueue_(std::move(delegateQueue)),
      engine_(URLSessionEngine::create(configuration_, delegateQueue_, delegate_ != nullptr)) {
    // An ephemeral session's jar is its own; the configuration shows it.
    configuration_.setHTTPCookieStorage(engine_->cookieStorage());
}

// Only signals the worker and does not wait for it; the worker holds its own reference to the
// engine and finishes alone.
URLSession::~URLSession() { engine_->shutdown(); }

std::shared_ptr<URLSessionTask> URLSession::dataTask(URLRequest request) {
    return makeTask(URLSessionTask::Kind::data, std::move(request), std::nullopt, nullptr);
}

std::shared_ptr<URLSessionTask> URLSession::dataTask(URLRequest request, CompletionHandler completion) {
    return makeTask(URLSessionTask::Kind::data, std::move(request), std::nullopt, std::move(completion));
}

std::shared_ptr<URLSessionTask> URLSession::uploadTask(URLRequest request, std::optional<Bytes> bodyData) {
    return makeTask(URLSessionTask::Kind::upload, std::move(request), std::move(bodyData), nullptr);
}

std::shared_ptr<URLSessionTask> URLSession::uploadTask(URLRequest request, std::optional<Bytes> bodyData,
                                                       CompletionHandler completion) {
    return makeTask(URLSessionTask::Kind::upload, std::move(request), std::move(bodyData),
                    std::move(completion));
}

// The task gets a weak reference to the session but shares the engine. Holding a task therefore
// does not keep its session alive, and dropping the last session reference cancels tasks still
// running.
std::shared_ptr<URLSessionTask> URLSession::makeTask(URLSessionTask::Kind kind, URLRequest request,
                                                     std::optional<Bytes> body,
                                                     CompletionHandler completion) {
    return URLSessionTask::Access::make(kind, std::move(request), std::move(body), std::move(completion),
                                        weak_from_this(), engine_);
}

}  // namespace platform
