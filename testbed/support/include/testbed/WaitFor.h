#pragma once

#include <chrono>
#include <functional>

namespace testbed {

// Drains the main queue on the calling thread (the test's main thread) until the predicate holds
// or the time-out passes; true when the predicate held. Work that reports back on the main queue
// gets to run while the test waits.
bool waitFor(const std::function<bool()>& predicate,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace testbed
