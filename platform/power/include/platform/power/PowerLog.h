#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Where the sleep and wake watchers write what they noticed (which watcher runs, a clock gap
// taken for a sleep). The platform layer has no log of its own; the framework above installs
// one. Without one, the lines are dropped.
void setPowerLog(std::function<void(std::string_view line)> log);

// Writes one line to the installed log.
void powerLog(std::string_view line);

}  // namespace platform
