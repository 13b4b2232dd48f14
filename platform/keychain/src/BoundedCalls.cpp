#include "BoundedCalls.h"

#include <memory>

namespace platform {

namespace {

// A call that was cancelled should complete at once; one that still has not after this long
// never will (libsecret returns without completing on arguments it rejects).
constexpr std::chrono::milliseconds kCompletionGrace{1000};

// Shared by the waiting loop and the completion callback, which may outlive the wait when a
// call completes after the grace period.
struct Completion {
    glib::ObjectPtr<GAsyncResult> result;
    bool completed = false;
};

void onCompleted(GObject*, GAsyncResult* result, gpointer userData) {
    std::unique_ptr<std::shared_ptr<Completion>> completion(
        static_cast<std::shared_ptr<Completion>*>(userData));
    (*completion)->result.reset(G_ASYNC_RESULT(g_object_ref(result)));
    (*completion)->completed = true;
}

struct Timer {
    GCancellable* cancellable;
    bool fired = false;
};

gboolean onTimeout(gpointer userData) {
    auto* timer = static_cast<Timer*>(userData);
    timer->fired = true;
    g_cancellable_cancel(timer->cancellable);
    return G_SOURCE_REMOVE;
}

gboolean onGraceOver(gpointer userData) {
    *static_cast<bool*>(userData) = true;
    return G_SOURCE_REMOVE;
}

GSource* attachTimeout(GMainContext* context, std::chrono::milliseconds delay, GSourceFunc function,
                       gpointer data) {
    GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
    g_source_set_callback(source, function, data, nullptr);
    g_source_attach(source, context);
    return source;
}

void detach(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
}

}  // namespace

BoundedCalls::BoundedCalls() : context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
}

BoundedCalls::~BoundedCalls() {
    // Let the idle work that closing proxies and connections left behind run here, where it
    // was queued, before the context goes.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
}

BoundedCalls::Outcome BoundedCalls::run(std::chrono::milliseconds timeout, const Start& start) {
    auto completion = std::make_shared<Completion>();
    glib::ObjectPtr<GCancellable> cancellable(g_cancellable_new());
    Timer timer{cancellable.get()};
    GSource* timeoutSource = attachTimeout(context_, timeout, onTimeout, &timer);

    start(cancellable.get(), onCompleted, new std::shared_ptr<Completion>(completion));

    bool graceOver = false;
    GSource* graceSource = nullptr;
    while (!completion->completed && !graceOver) {
        g_main_context_iteration(context_, TRUE);
        if (timer.fired && graceSource == nullptr) {
            graceSource = attachTimeout(context_, kCompletionGrace, onGraceOver, &graceOver);
        }
    }
    if (graceSource != nullptr) detach(graceSource);
    detach(timeoutSource);
    return Outcome{std::move(completion->result)};
}

}  // namespace platform
