#include "testbed/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace testbed {

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Waits up to the time-out for the child to end, without reaping it.
bool awaitExit(pid_t pid, std::chrono::milliseconds timeout) {
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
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
        for (const auto& change : changes) replaced = replaced || nameOf(change) == nameOf(text);
        if (!replaced) result.push_back(text);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const Launch& launch) {
    const std::string& program = launch.arguments.at(0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (launch.standardInput >= 0) {
        posix_spawn_file_actions_adddup2(&actions, launch.standardInput, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (launch.standardOutput >= 0)
        posix_spawn_file_actions_adddup2(&actions, launch.standardOutput, STDOUT_FILENO);
    if (launch.standardError >= 0) posix_spawn_file_actions_adddup2(&actions, launch.standardError, STDERR_FILENO);
    if (launch.extraDescriptor >= 0) posix_spawn_file_actions_adddup2(&actions, launch.extraDescriptor, 3);

    std::vector<std::string> arguments = launch.arguments;
    std::vector<std::string> environment = launch.environment;
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result == ENOENT)
        return std::unexpected(program + " was not found on PATH: install it to run this test");
    if (result != 0) return std::unexpected(program + " could not be started: " + std::strerror(result));
    return ChildProcess(pid, program);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), program_(std::move(other.program_)), reaped_(other.reaped_) {
    other.reaped_ = true;
}

ChildProcess::~ChildProcess() {
    if (!reaped_) stop();
}

bool ChildProcess::hasExited() {
    if (reaped_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
}

bool ChildProcess::stop(std::chrono::milliseconds grace) {
    if (reaped_) return true;
    kill(pid_, SIGTERM);
    const bool ended = awaitExit(pid_, grace);
    if (!ended) kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return ended;
}

}  // namespace testbed
