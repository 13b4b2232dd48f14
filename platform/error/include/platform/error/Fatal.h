#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Stops the process for a programming error: writes the message to standard error, hands it
// to the installed hook (the log) and aborts. Never reached by outside input.
[[noreturn]] void fatal(std::string_view message);

// Installs the function that also records a fatal message (one hook per process).
void setFatalHook(std::function<void(std::string_view)> hook);

}  // namespace platform
