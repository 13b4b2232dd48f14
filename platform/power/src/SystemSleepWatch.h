#pragma once

#include <memory>

namespace platform {

class PowerEventSource;

// Starts the watcher that fits the system and feeds the source: logind when it is on the system
// bus, else the clock-gap detector. The result keeps the watcher alive.
std::shared_ptr<void> startSystemSleepWatch(const std::shared_ptr<PowerEventSource>& source);

}  // namespace platform
