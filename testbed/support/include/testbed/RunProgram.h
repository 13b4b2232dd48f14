#pragma once

#include <expected>
#include <string>
#include <vector>

namespace testbed {

// What a finished program left: its exit status and everything it wrote to standard output
// and standard error.
struct ProgramResult {
    int exitStatus = -1;  // the exit code, or 128 + the signal that ended it
    std::string output;
};

// Runs a program found on the PATH as a ChildProcess (never a shell) and waits for it. The error
// names the program when it could not be started at all.
std::expected<ProgramResult, std::string> runProgram(const std::vector<std::string>& arguments);

}  // namespace testbed
