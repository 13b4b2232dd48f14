#include "codrel/DetachedBackgroundSessionInput.h"

#include <mutex>

namespace codrel {

namespace {

struct Stored {
    std::mutex mutex;
    std::optional<std::string> sharedContainerIdentifier;
    std::function<void()> backgroundTaskEventCompletionHandler;
};

Stored& stored() {
    static Stored instance;
    return instance;
}

}  // namespace

void DetachedBackgroundSessionInput::cleanup() {
    std::function<void()> released;
    std::lock_guard lock(stored().mutex);
    // The handler's captures are destroyed after the lock is let go.
    released.swap(stored().backgroundTaskEventCompletionHandler);
}

void DetachedBackgroundSessionInput::setup(std::optional<std::string> sharedContainerIdentifier,
                                           std::function<void()> completionHandler) {
    std::lock_guard lock(stored().mutex);
    stored().sharedContainerIdentifier = std::move(sharedContainerIdentifier);
    stored().backgroundTaskEventCompletionHandler.swap(completionHandler);
}

std::optional<std::string> DetachedBackgroundSessionInput::obtainSharedContainerIdentifier() {
    std::lock_guard lock(stored().mutex);
    return stored().sharedContainerIdentifier;
}

std::function<void()> DetachedBackgroundSessionInput::obtainBackgroundTaskEventCompletionHandler() {
    std::lock_guard lock(stored().mutex);
    return stored().backgroundTaskEventCompletionHandler;
}

}  // namespace codrel
