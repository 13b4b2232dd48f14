/*
 * Runs a session's transfers on one worker thread around a libcurl multi handle. Other threads
 * hand tasks over with start and cancel, which append to lists under mutex_ and wake the worker;
 * run empties the lists, begins or aborts transfers, drives libcurl and collects what has
 * finished. Tasks end through complete, which chooses between the completion handler and the
 * delegate. After shutdown the loop stops, run cancels what is left and frees the libcurl handles,
 * and later submissions end as cancelled on the caller's thread.
 */
#include "URLSessionEngine.h"

#include <openssl/crypto.h>
#include <pthread.h>

#include <condition_variable>
#include <thread>

#include "CurlGlobal.h"
#include "OrderedCallbackQueue.h"
#include "SessionWorkers.h"
#include "TaskAccess.h"
#include "Transfer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"
#include "platform/urlsession/URLError.h"
#include "platform/urlsession/URLSession.h"
#include "platform/urlsession/URLSessionDelegate.h"

namespace platform {

namespace {

// Wakes the worker at least this often even when libcurl has no time-out pending.
constexpr int kPollBoundMilliseconds = 1000;
// The system's trust anchors take 70-80 ms of processor to read (OpenSSL decodes every
// certificate of the bundle), and reading them as the session started held the program's window
// back by about 60 ms. They are read this long after the session starts, off the thread that made
// it, or by the first secure transfer if that comes sooner.
constexpr auto kAnchorsReadAfter = std::chrono::seconds(1);
// Parallel connections to one host, as the platform's sessions allow; further transfers wait
// for a free connection.
constexpr long kConnectionsPerHost = 6;

// A storage set in the configuration wins. Without one, an ephemeral session gets a new jar of its
// own and any other kind gets null.
std::shared_ptr<HTTPCookieStorage> cookieStorageFor(const URLSessionConfiguration& configuration) {
    if (configuration.httpCookieStorage()) {
        return configuration.httpCookieStorage();
    }
    return configuration.kind() == URLSessionConfiguration::Kind::ephemeral ? HTTPCookieStorage::create()
                                                                            : nullptr;
}

// One answer to a challenge, from whichever thread the delegate calls back on.
struct ChallengeAnswer {
    std::mutex mutex;
    std::condition_variable answered;
    // Empty until the first answer arrives.
    std::optional<URLSessionAuthChallengeDisposition> disposition;
};

}  // namespace

std::shared_ptr<URLSessionEngine> URLSessionEngine::create(const URLSessionConfiguration& configuration,
                                                           std::shared_ptr<DispatchQueue> delegateQueue,
                                                           bool hasDelegate) {
    // libcurl's global set-up has to come before the first handle is made.
    detail::ensureCurlGlobalInit();
    std::shared_ptr<URLSessionEngine> engine(
        new URLSessionEngine(configuration, std::move(delegateQueue), hasDelegate));
    engine->multi_ = curl_multi_init();
    if (engine->multi_ == nullptr) {
        fatal("libcurl could not make a multi handle");
    }
    curl_multi_setopt(engine->multi_, CURLMOPT_MAX_HOST_CONNECTIONS, kConnectionsPerHost);
    // Registered before the thread exists, so that its ended() cannot come first.
    detail::SessionWorkers::started(engine);
    // The thread owns a reference to the engine, so the engine outlives its session and tasks
    // until run returns.
    std::thread([engine]() mutable {
        pthread_setname_np(pthread_self(), "URLSession");
        engine->run();
        engine.reset();  // the engine may end here, and with it its trust anchors
        // OpenSSL's state of this thread goes now rather than when the thread has ended: at exit
        // the process goes on as soon as the worker says it has ended.
        OPENSSL_thread_stop();
        // The thread lingers a moment after it says it has ended, returning: its name tells an
        // ended worker from a running one meanwhile.
        pthread_setname_np(pthread_self(), "URLSession-end");
        detail::SessionWorkers::ended();
    }).detach();
    return engine;
}

URLSessionEngine::URLSessionEngine(const URLSessionConfiguration& configuration,
                                   std::shared_ptr<DispatchQueue> delegateQueue, bool hasDelegate)
    : hasDelegate_(hasDelegate),
      shouldSetCookies_(configuration.httpShouldSetCookies()),
      cookieStorage_(cookieStorageFor(configuration)),
      trustAnchorFile_(configuration.trustAnchorFile()),
      delegateCallbacks_(detail::OrderedCallbackQueue::create(std::move(delegateQueue))) {}

URLSessionEngine::~URLSessionEngine() = default;

// A failed load is kept like a successful one: later calls return the same error without reading
// again.
const std::expected<std::shared_ptr<const TrustAnchors>, Error>& URLSessionEngine::anchors() const {
    std::call_once(anchorsLoaded_, [this] {
        anchors_ = trustAnchorFile_ ? TrustAnchors::fromFile(*trustAnchorFile_) : TrustAnchors::system();
    });
    return anchors_;
}

void URLSessionEngine::attach(std::weak_ptr<URLSession> session) {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
}

void URLSessionEngine::start(std::shared_ptr<URLSessionTask> task) { submit(starts_, std::move(task)); }

void URLSessionEngine::cancel(std::shared_ptr<URLSessionTask> task) { submit(cancels_, std::move(task)); }

// The list is one of the members guarded by mutex_, so it is touched only under the lock. complete
// runs after the lock is released, because it may reach postDelegate, which takes mutex_ again.
void URLSessionEngine::submit(std::vector<std::shared_ptr<URLSessionTask>>& commands,
                              std::shared_ptr<URLSessionTask> task) {
    {
        std::lock_guard lock(mutex_);
        // run sets stopped_ and clears multi_ in one locked section, so while stopped_ is false
        // the handle is there to be woken.
        if (!stopped_) {
            commands.push_back(std::move(task));
            curl_multi_wakeup(multi_);
            return;
        }
    }
    // The worker has ended with its session: the task ends as cancelled.
    complete(task, std::nullopt, makeURLError(URLErrorCancelled));
}

void URLSessionEngine::shutdown() {
    std::lock_guard lock(mutex_);
    // A request only; the worker answers it by setting stopped_ once it has left its loop.
    stopping_ = true;
    if (!stopped_) {
        curl_multi_wakeup(multi_);
    }
}

void URLSessionEngine::postDelegate(DelegateCall call) {
    if (!hasDelegate_) {
        return;
    }
    std::weak_ptr<URLSession> weakSession;
    {
        std::lock_guard lock(mutex_);
        weakSession = session_;
    }
    // The queued call holds the session weakly and looks it up when it runs, so waiting callbacks
    // do not prolong the session's life.
    delegateCallbacks_->post([weakSession, call = std::move(call)] {
        auto session = weakSession.lock();
        if (session && session->delegate()) {
            call(session, *session->delegate());
        }
    });
}

URLSessionAuthChallengeDisposition URLSessionEngine::askDelegate(const URLAuthenticationChallenge& challenge,
                                                                 std::chrono::milliseconds bound) {
    std::shared_ptr<URLSession> session;
    {
        std::lock_guard lock(mutex_);
        // The strong reference keeps session and delegate alive during the wait. If it turns out
        // to be the last one, the session's destructor runs on this thread and calls shutdown,
        // which needs mutex_; the lock must be released by then.
        session = session_.lock();
    }
    if (!session || !session->delegate()) {
        return URLSessionAuthChallengeDisposition::performDefaultHandling;
    }
    // Shared with the completion function, since the delegate may answer after the wait has timed
    // out and this function has returned.
    auto answer = std::make_shared<ChallengeAnswer>();
    session->delegate()->didReceiveChallenge(session, challenge,
                                             [answer](URLSessionAuthChallengeDisposition disposition) {
                                                 std::lock_guard lock(answer->mutex);
                                                 // The first answer counts; repeated ones are
                                                 // ignored.
                                                 if (!answer->disposition) {
                                                     answer->disposition = disposition;
                                                 }
                                                 answer->answered.notify_all();
                                             });
    std::unique_lock lock(answer->mutex);
    // The predicate is checked before waiting, so an answer given during the call above returns at
    // once.
    if (!answer->answered.wait_for(lock, bound, [&] { return answer->disposition.has_value(); })) {
        return URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge;
    }
    return *answer->disposition;
}

void URLSessionEngine::complete(const std::shared_ptr<URLSessionTask>& task,
                                std::optional<std::vector<std::uint8_t>> data,
                                const std::optional<Error>& error) {
    // The result has two levels: no value means the task had already ended, and a value holding an
    // empty function means it has no handler and the delegate is told instead.
    auto handler = URLSessionTask::Access::finish(*task, error);
    if (!handler) {
        return;
    }
    if (*handler) {
        DispatchQueue::global()->async([handler = std::move(*handler), data = std::move(data),
                                        response = task->response(),
                                        error] { handler(data, response, error); });
        return;
    }
    // Dropped if the session is gone, so tasks cancelled by the session's destruction report to
    // their handlers but not to a delegate.
    postDelegate([task, error](const std::shared_ptr<URLSession>& session, URLSessionDelegate& delegate) {
        delegate.didCompleteWithError(session, task, error);
    });
}

void URLSessionEngine::run() {
    const auto anchorsDue = std::chrono::steady_clock::now() + kAnchorsReadAfter;
    bool anchorsRead = false;
    while (true) {
        std::vector<std::shared_ptr<URLSessionTask>> starts;
        std::vector<std::shared_ptr<URLSessionTask>> cancels;
        bool stopping = false;
        {
            // Swapping the lists out keeps the lock short and leaves it free for begin and abort,
            // whose calls to complete may take it.
            std::lock_guard lock(mutex_);
            starts.swap(starts_);
            cancels.swap(cancels_);
            stopping = stopping_;
        }
        // Starts go before cancels. A task in both lists is ended by begin, which sees it
        // canceling, and abort then changes nothing. In the reverse order abort would mark it
        // completed, begin would no longer see it as canceling, and a transfer would start for a
        // finished task.
        for (const auto& task : starts) {
            begin(task);
        }
        for (const auto& task : cancels) {
            abort(task);
        }
        if (stopping) {
            break;
        }
        // An idle loop comes round about every 1000 ms, so the anchors are read roughly one to two
        // seconds after the start. If a transfer has needed them earlier, the call costs nothing.
        if (!anchorsRead && std::chrono::steady_clock::now() >= anchorsDue) {
            anchors();
            anchorsRead = true;
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        collectFinished();
        // libcurl remembers a wake-up sent while nobody polls and lets the next poll return at
        // once, so a command queued since the swap does not wait out the bound.
        curl_multi_poll(multi_, nullptr, 0, kPollBoundMilliseconds, nullptr);
    }

    std::vector<std::shared_ptr<URLSessionTask>> leftover;
    CURLM* multi = nullptr;
    {
        // One locked section closes the lists and takes the multi handle away, so no task can slip
        // in afterwards and no other thread can wake a handle about to be freed.
        std::lock_guard lock(mutex_);
        stopped_ = true;
        leftover.insert(leftover.end(), starts_.begin(), starts_.end());
        leftover.insert(leftover.end(), cancels_.begin(), cancels_.end());
        starts_.clear();
        cancels_.clear();
        multi = std::exchange(multi_, nullptr);
    }
    while (!transfers_.empty()) {
        // The task is copied out first, because release destroys the Transfer that holds it.
        auto task = transfers_.begin()->second->task;
        release(transfers_.begin()->first, multi);
        complete(task, std::nullopt, makeURLError(URLErrorCancelled));
    }
    // A task may appear here twice, from starts_ and from cancels_; only the first complete has an
    // effect.
    for (const auto& task : leftover) {
        complete(task, std::nullopt, makeURLError(URLErrorCancelled));
    }
    // Comes after the transfers are released, since libcurl does not free a share that an easy
    // handle still uses.
    for (auto& [key, pool] : pools_) {
        curl_share_cleanup(pool);
    }
    pools_.clear();
    curl_multi_cleanup(multi);
}

void URLSessionEngine::begin(const std::shared_ptr<URLSessionTask>& task) {
    if (URLSessionTask::Access::isCanceling(*task)) {
        complete(task, std::nullopt, makeURLError(URLErrorCancelled));
        return;
    }
    auto transfer = std::make_unique<detail::Transfer>(*this, task);
    // A transfer that cannot be configured is dropped here, before libcurl has seen it. The pool
    // passed in may be null.
    if (auto error = transfer->configure(poolFor(transfer->poolKey()))) {
        complete(task, std::nullopt, *error);
        return;
    }
    CURL* easy = transfer->easy;
    // Reads multi_ without the lock, which is sound because after create only this thread changes
    // it.
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        complete(task, std::nullopt, makeURLError(URLErrorUnknown));
        return;
    }
    transfers_.emplace(easy, std::move(transfer));
}

void URLSessionEngine::abort(const std::shared_ptr<URLSessionTask>& task) {
    for (auto& [easy, transfer] : transfers_) {
        if (transfer->task == task) {
            release(easy, multi_);
            // release has erased the element the loop stands on, so the iteration must not
            // continue.
            break;
        }
    }
    // Also ends a task that was cancelled before its start reached the worker (once-guarded).
    complete(task, std::nullopt, makeURLError(URLErrorCancelled));
}

void URLSessionEngine::collectFinished() {
    int remaining = 0;
    // A message is valid only until its handle is removed; handle and result are therefore read
    // before end releases the transfer.
    while (CURLMsg* message = curl_multi_info_read(multi_, &remaining)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        auto found = transfers_.find(message->easy_handle);
        if (found != transfers_.end()) {
            end(*found->second, message->data.result);
        }
    }
}

void URLSessionEngine::end(detail::Transfer& transfer, CURLcode result) {
    auto error = transfer.outcome(result);
    transfer.storeCookies();
    std::optional<std::vector<std::uint8_t>> data;
    // A successful transfer with an empty body yields no data rather than an empty vector, and a
    // failed one drops whatever had arrived.
    if (!error && !transfer.body.empty()) {
        data = std::move(transfer.body);
    }
    auto task = transfer.task;
    // Destroys the transfer, so the body and task were taken out above and the parameter must not
    // be used below.
    release(transfer.easy, multi_);
    complete(task, std::move(data), error);
}

void URLSessionEngine::release(CURL* easy, CURLM* multi) {
    // libcurl requires an easy handle to leave its multi handle before it is cleaned up, hence
    // this order.
    curl_multi_remove_handle(multi, easy);
    transfers_.erase(easy);
}

// Transfers with equal keys share connections and TLS sessions, and different keys keep them
// apart. A pool stays until the worker ends; a failed creation returns null and is not stored, so
// the next call tries again.
CURLSH* URLSessionEngine::poolFor(const std::string& key) {
    auto found = pools_.find(key);
    if (found != pools_.end()) {
        return found->second;
    }
    CURLSH* pool = curl_share_init();
    if (pool == nullptr) {
        return nullptr;
    }
    // Only the worker thread uses the pools, so they need no locks.
    curl_share_setopt(pool, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(pool, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    pools_.emplace(key, pool);
    return pool;
}

}  // namespace platform
