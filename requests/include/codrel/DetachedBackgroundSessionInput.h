#pragma once

#include <functional>
#include <optional>
#include <string>

#include "codrel/DetachedBackgroundSession.h"

namespace codrel {

// The process's one store of a background session's shared container identifier and event
// completion handler; any thread may use it. An empty function is an absent handler.
class DetachedBackgroundSessionInput {
public:
    // Clears the handler and keeps the identifier.
    static void cleanup();
    // Replaces both values.
    static void setup(std::optional<std::string> sharedContainerIdentifier,
                      std::function<void()> completionHandler);
    static std::optional<std::string> obtainSharedContainerIdentifier();
    static std::function<void()> obtainBackgroundTaskEventCompletionHandler();
};

static_assert(DetachedBackgroundSession<DetachedBackgroundSessionInput>);

}  // namespace codrel
