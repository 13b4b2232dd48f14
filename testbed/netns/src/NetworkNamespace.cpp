/*
 * Creates Linux network namespaces through the `ip` program, runs commands or a callback in them,
 * and removes them when their object dies. Each name carries the creator's pid, which is how a
 * later create() tells leftovers of a dead process from namespaces in use. Configuration goes
 * through runIp(), which turns both a failed start and a non-zero exit into an error text;
 * enterAndRun() instead switches a thread of this process into the namespace.
 */
#include "testbed/NetworkNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "testbed/RunProgram.h"

namespace testbed {

namespace {

constexpr const char* kNamespaceFolder = "/run/netns";
// Files that `ip netns exec` shows a namespace in place of /etc's (its resolv.conf).
constexpr const char* kNamespaceEtcFolder = "/etc/netns";

std::expected<void, std::string> runIp(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "ip");
    auto result = runProgram(arguments);
    if (!result) {
        return std::unexpected(result.error() + " (iproute2 is needed)");
    }
    if (result->exitStatus != 0) {
        std::string command;
        for (const auto& argument : arguments) {
            command += (command.empty() ? "" : " ") + argument;
        }
        return std::unexpected("`" + command + "` failed: " + result->output);
    }
    return {};
}

// Failures are dropped, as the destructor and the sweep have nobody to report them to. The
// /etc/netns folder is removed even when `ip netns delete` fails.
void deleteNamespace(const std::string& name) {
    (void)runIp({"netns", "delete", name});
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(kNamespaceEtcFolder) / name, error);
}

// Kills what still runs inside a namespace: programs of a test that died and that did not end
// with it (they ignored the signal, or a program of theirs was left).
void killProcessesInside(const std::string& name) {
    const auto listed = runProgram({"ip", "netns", "pids", name});
    if (!listed) return;
    std::istringstream pids(listed->output);
    for (pid_t pid = 0; pids >> pid;) ::kill(pid, SIGKILL);
}

// Deletes the namespaces "<prefix><pid>-..." whose process no longer runs, with what runs inside
// them and their /etc/netns folders.
void deleteStale(const std::string& prefix) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kNamespaceFolder, error)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) {
            continue;
        }
        int pid = 0;
        const char* digits = name.c_str() + prefix.size();
        auto [end, status] = std::from_chars(digits, name.c_str() + name.size(), pid);
        // With prefix "e11sc", "e11sc4321-1" gives pid 4321 and stops at '-'. Under prefix "e11s"
        // the same name is skipped, because 'c' is no digit. A name ending in digits stops at the
        // string's terminator and is skipped too.
        if (status != std::errc() || *end != '-' || pid <= 0) {
            continue;
        }
        // Signal 0 only asks whether the pid exists. ESRCH alone means it is gone; EPERM would
        // mean a live process of another user.
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            // Must come before the delete: `ip netns pids` finds the processes by the namespace's
            // name.
            killProcessesInside(name);
            deleteNamespace(name);
        }
    }
}

}  // namespace

std::expected<std::unique_ptr<NetworkNamespace>, std::string> NetworkNamespace::create(
    const std::string& prefix) {
    if (::geteuid() != 0) {
        return std::unexpected("network namespace tests need root (effective uid " +
                               std::to_string(::geteuid()) + ")");
    }
    deleteStale(prefix);
    // Shared by all prefixes and atomic, so concurrent calls in one process get different names.
    static std::atomic<int> counter{0};
    std::string name = prefix + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    if (auto added = runIp({"netns", "add", name}); !added) {
        return std::unexpected(added.error());
    }
    return std::unique_ptr<NetworkNamespace>(new NetworkNamespace(std::move(name)));
}

NetworkNamespace::NetworkNamespace(std::string name) : name_(std::move(name)) {}

NetworkNamespace::~NetworkNamespace() { deleteNamespace(name_); }

std::expected<void, std::string> NetworkNamespace::ip(const std::vector<std::string>& arguments) const {
    std::vector<std::string> all{"-n", name_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runIp(std::move(all));
}

std::expected<void, std::string> NetworkNamespace::enterAndRun(const std::function<void()>& block) const {
    std::string failure;
    // setns() moves only the calling thread, so a short-lived thread keeps the caller in its own
    // namespace. Only the network changes: the block still sees the usual /etc/resolv.conf. An
    // exception leaving the block would end the process.
    std::thread inside([&] {
        std::string path = std::string(kNamespaceFolder) + "/" + name_;
        int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            failure = "open " + path + ": " + std::strerror(errno);
            return;
        }
        int entered = ::setns(descriptor, CLONE_NEWNET);
        // Saved first, since close() may overwrite errno.
        int setnsError = errno;
        ::close(descriptor);
        if (entered != 0) {
            failure = "setns into " + name_ + ": " + std::strerror(setnsError);
            return;
        }
        block();
    });
    inside.join();
    if (!failure.empty()) {
        return std::unexpected(failure);
    }
    return {};
}

}  // namespace testbed
