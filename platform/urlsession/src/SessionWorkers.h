#pragma once

#include <memory>

namespace platform {
class URLSessionEngine;
}

namespace platform::detail {

// The sessions' worker threads, which run detached. At exit the process asks every worker still
// running to stop and waits for it, within a bound, before the exit handlers registered earlier
// run: libssl registers OpenSSL's clean-up when it loads, and a worker still ending its transfers
// or freeing its trust anchors would use what that clean-up frees.
class SessionWorkers {
public:
    // Counts `engine`'s worker as running until `ended()`.
    static void started(const std::shared_ptr<URLSessionEngine>& engine);
    // The worker has returned and let go of its engine.
    static void ended();
};

}  // namespace platform::detail
