/*
 * Creates the URL session on the first request for it and hands out that same session afterwards.
 */
#include "DelegatingSessionProvider.h"

#include "platform/dispatch/DispatchQueue.h"

namespace codrel::detail {

DelegatingSessionProvider::DelegatingSessionProvider(platform::URLSessionConfiguration configuration,
                                                     std::shared_ptr<SessionDelegateWrapper> delegate)
    : configuration_(std::move(configuration)), delegate_(std::move(delegate)) {}

std::shared_ptr<platform::URLSession> DelegatingSessionProvider::session() {
    // Checking and creating under one lock keeps two simultaneous first callers from making two
    // sessions.
    std::lock_guard lock(mutex_);
    if (!session_)
        session_ = platform::URLSession::create(configuration_, delegate_, platform::DispatchQueue::main());
    return session_;
}

}  // namespace codrel::detail
