#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kCrashRecordExtension = ".crash";

// "<start time, twelve digits>-<pid>.crash": names sort in the order the runs started.
std::string crashRecordName(std::time_t started, pid_t pid);

}  // namespace platform
