#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace testbed::detail {

// A child's start, everything found and allocated before the fork.
struct PreparedLaunch {
    std::string path;  // the program's file, already found on PATH
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int standardInput = -1;
    int standardOutput = -1;
    int standardError = -1;
    int extraDescriptor = -1;
};

// Forks the child on the process's starter thread: SIGTERM when the test process dies, in the
// calling thread's network namespace. The pid, or the errno of what failed before the program
// ran.
std::expected<pid_t, int> startChild(const PreparedLaunch& launch);

}  // namespace testbed::detail
