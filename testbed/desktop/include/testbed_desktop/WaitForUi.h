#pragma once

#include <chrono>
#include <functional>

namespace testbed_desktop {

// Runs Qt's events (and with them the main queue) on the GUI thread until the predicate holds or
// the time-out passes; true when it held.
bool waitForUi(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs every Qt event and main-queue block that is ready now, and those they post, a bounded
// number of passes.
void drainUi();

}  // namespace testbed_desktop
