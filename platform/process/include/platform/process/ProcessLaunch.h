#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// What to start: an executable by absolute path (no search, no shell) and the arguments that
// follow it; the child's argv[0] is the path itself.
struct ProcessLaunch {
    std::string path;
    std::vector<std::string> arguments{};
    // "NAME=value" entries; absent means the child inherits this process's environment.
    std::optional<std::vector<std::string>> environment{};
    // Written to the child's standard input, which is then closed; absent means /dev/null.
    // Secrets handed to a tool go this way, never on its command line.
    std::optional<std::string> standardInput{};
    // For a program meant to outlive its starter: it runs in a session of its own and writes to
    // this process's standard output and error instead of pipes whose reader goes away with us.
    // It is still this process's child, watched and reaped while we run; no lines are reported.
    bool detached = false;
};

}  // namespace platform
