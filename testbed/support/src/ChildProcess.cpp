/*
 * Looks a program up on the PATH, starts it through detail::startChild and follows the child until
 * its status is collected. An ended child keeps its pid until waitpid reaps it, so pid_ may be
 * signalled or waited for only while exitStatus_ is empty. hasExited, wait and stop therefore
 * check exitStatus_ first, and it is filled through reaped. Destroying an object whose status is
 * still empty stops the child.
 */
#include "testbed/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ChildStarter.h"

extern char** environ;

namespace testbed {

namespace {

// The file a name without a slash stands for, from the PATH as execvp searches it.
std::optional<std::string> onPath(const std::string& program) {
    // Returned unchecked: a wrong path shows up later as the error startChild reports.
    if (program.find('/') != std::string::npos) return program;
    const char* variable = ::getenv("PATH");
    const std::string folders = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";
    // The bound is inclusive so that an empty last entry still counts as the current folder: for
    // "/bin:" the second round has start = end = 5 and searches ".".
    for (std::size_t start = 0; start <= folders.size();) {
        const auto end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end == start ? "." : folders.substr(start, end - start);
        const std::string candidate = folder + "/" + program;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Waits up to the time-out for the child to end, without reaping it.
bool awaitExit(pid_t pid, std::chrono::milliseconds timeout) {
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means the process is gone, which counts as ended. Other failures count as still
    // running, so stop goes straight to SIGKILL.
    if (descriptor < 0) return errno == ESRCH;
    pollfd entry{descriptor, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&entry, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    close(descriptor);
    return ready > 0;
}

}  // namespace

std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        bool replaced = false;
        // Whole names are compared: a change "PATH=/x" drops an inherited "PATH=/bin" but keeps
        // "PATHS=1".
        for (const auto& change : changes) replaced = replaced || nameOf(change) == nameOf(text);
        if (!replaced) result.push_back(text);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const Launch& launch) {
    // Throws std::out_of_range when the arguments are empty.
    const std::string& program = launch.arguments.at(0);
    const auto path = onPath(program);
    if (!path) return std::unexpected(program + " was not found on PATH: install it to run this test");
    const auto pid = detail::startChild({.path = *path,
                                         .arguments = launch.arguments,
                                         .environment = launch.environment,
                                         .standardInput = launch.standardInput,
                                         .standardOutput = launch.standardOutput,
                                         .standardError = launch.standardError,
                                         .extraDescriptor = launch.extraDescriptor});
    if (!pid) return std::unexpected(program + " could not be started: " + std::strerror(pid.error()));
    return ChildProcess(*pid, program);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), program_(std::move(other.program_)), exitStatus_(other.exitStatus_) {
    // Any value here keeps the moved-from object's destructor from stopping the child that now
    // belongs to the new one.
    other.exitStatus_ = -1;
}

ChildProcess::~ChildProcess() {
    if (!exitStatus_) stop();
}

void ChildProcess::reaped(int status) {
    // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

bool ChildProcess::hasExited() {
    if (exitStatus_) return true;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, which leaves exitStatus_ empty.
    if (waitpid(pid_, &status, WNOHANG) == pid_) reaped(status);
    return exitStatus_.has_value();
}

int ChildProcess::wait() {
    if (exitStatus_) return *exitStatus_;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped(status);
    return *exitStatus_;
}

bool ChildProcess::stop(std::chrono::milliseconds grace) {
    if (exitStatus_) return true;
    kill(pid_, SIGTERM);
    const bool ended = awaitExit(pid_, grace);
    // The child is still unreaped, so the pid cannot have passed to another process.
    if (!ended) kill(pid_, SIGKILL);
    wait();
    return ended;
}

}  // namespace testbed
