/*
 * Holds one replaceable handler for network errors and drops reports while none is set.
 */
#include "tessary/NetworkErrorHandler.h"

#include <utility>

namespace tessary {

std::shared_ptr<NetworkErrorHandler> NetworkErrorHandler::create() {
    return std::make_shared<NetworkErrorHandler>(Private{});
}

void NetworkErrorHandler::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void NetworkErrorHandler::setHandler(std::function<void()> handler) {
    // Wrapped in the lambda below, an empty function would look like a set handler and throw when
    // called.
    if (!handler) {
        setHandler(Handler());
        return;
    }
    setHandler([handler = std::move(handler)](const platform::Error&) { handler(); });
}

void NetworkErrorHandler::report(const platform::Error& error) {
    // Copied out, so that the handler can call setHandler() without deadlock.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    if (handler) handler(error);
}

}  // namespace tessary
