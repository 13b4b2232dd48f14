#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>

#include "GLibPointers.h"

namespace platform {

// Runs the asynchronous GIO calls of one keychain operation on a private main context that is
// the thread's default while this object lives, so that every completion lands here and no
// other loop is needed. Each call is bounded: a timer cancels its GCancellable, and libsecret
// and GDBus then complete it with G_IO_ERROR_CANCELLED.
class BoundedCalls {
public:
    BoundedCalls();
    ~BoundedCalls();
    BoundedCalls(const BoundedCalls&) = delete;
    BoundedCalls& operator=(const BoundedCalls&) = delete;

    struct Outcome {
        // Null only when the call never completed, even after its cancellation.
        glib::ObjectPtr<GAsyncResult> result;
    };

    using Start =
        std::function<void(GCancellable* cancellable, GAsyncReadyCallback callback, gpointer userData)>;

    // Starts the call and runs the context until it completes; the caller finishes it with
    // the result.
    Outcome run(std::chrono::milliseconds timeout, const Start& start);

private:
    GMainContext* context_;
};

}  // namespace platform
