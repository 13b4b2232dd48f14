/*
 * Keeps two process-wide values, a shared container identifier and a completion handler, from
 * setup until they are asked for. Both sit behind guards of their own in a single static instance.
 */
#include "codrel/DetachedBackgroundSessionInput.h"

#include "platform/base/Guarded.h"

namespace codrel {

namespace {

struct Stored {
    platform::Guarded<std::optional<std::string>> sharedContainerIdentifier;
    platform::Guarded<std::function<void()>> backgroundTaskEventCompletionHandler;
};

// The instance is made on the first call, so it is ready even for callers that run during static
// initialization.
Stored& stored() {
    static Stored instance;
    return instance;
}

}  // namespace

// A replaced handler leaves through `exchange`, so that its captures are destroyed after the
// lock is let go.
void DetachedBackgroundSessionInput::cleanup() {
    // Only the handler is cleared; the container identifier stays until the next setup.
    stored().backgroundTaskEventCompletionHandler.exchange(nullptr);
}

void DetachedBackgroundSessionInput::setup(std::optional<std::string> sharedContainerIdentifier,
                                           std::function<void()> completionHandler) {
    stored().sharedContainerIdentifier.set(std::move(sharedContainerIdentifier));
    stored().backgroundTaskEventCompletionHandler.exchange(std::move(completionHandler));
}

std::optional<std::string> DetachedBackgroundSessionInput::obtainSharedContainerIdentifier() {
    return stored().sharedContainerIdentifier.get();
}

std::function<void()> DetachedBackgroundSessionInput::obtainBackgroundTaskEventCompletionHandler() {
    return stored().backgroundTaskEventCompletionHandler.get();
}

}  // namespace codrel
