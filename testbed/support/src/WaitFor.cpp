/*
 * Hands a test's condition and time limit to the main loop's runUntil.
 */
#include "testbed/WaitFor.h"

#include "platform/dispatch/MainLoop.h"

namespace testbed {

bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    return platform::MainLoop::runUntil(predicate, timeout);
}

}  // namespace testbed
