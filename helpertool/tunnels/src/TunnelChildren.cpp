/*
 * Keeps the process id of each kind of tunnel child in a file of its own, so that a later run of
 * the helper can end a child left behind by an earlier one. record writes the file and forget
 * removes it; endLeftover reads it and signals the process only if it still runs the expected
 * program, since the system may have given the number to another process.
 */
#include "helpertool/tunnels/TunnelChildren.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string>

// glibc 2.36 declares the pidfd functions without C linkage for C++ (fixed in 2.37).
extern "C" {
#include <sys/pidfd.h>
}

#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"

namespace helpertool::tunnels {

namespace {

// Waits for the process behind the pidfd to end; true when it did within the bound.
bool awaitEnd(int pidfd, std::chrono::milliseconds bound) {
    pollfd entry{.fd = pidfd, .events = POLLIN, .revents = 0};
    // A pidfd turns readable when its process ends. A timeout (0) and an error (-1) both give
    // false.
    return ::poll(&entry, 1, static_cast<int>(bound.count())) == 1;
}

bool runs(pid_t pid, const std::filesystem::path& program) {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return false;
    // The exe link holds a path with its symbolic links resolved, so the program's path is
    // resolved too before the two are compared.
    const auto wanted = std::filesystem::weakly_canonical(program, error);
    return !error && executable == wanted;
}

}  // namespace

std::filesystem::path TunnelChildren::file(std::string_view kind) const { return folder_ / (std::string(kind) + ".pid"); }

void TunnelChildren::record(std::string_view kind, pid_t pid) const {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    ::chmod(folder_.c_str(), 0700);
    platform::writeFileAtomically(file(kind), std::to_string(pid) + "\n", 0600,
                                  platform::Durability::programCrash);
}

void TunnelChildren::forget(std::string_view kind) const {
    std::error_code ignored;
    std::filesystem::remove(file(kind), ignored);
}

std::optional<pid_t> TunnelChildren::recorded(std::string_view kind) const {
    const auto bytes = platform::readFile(file(kind), 64);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    pid_t pid = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // The whole text must be one number above 1: "812" gives 812, while "812x", "1" and "-5" give
    // none.
    if (status != std::errc() || end != text.data() + text.size() || pid <= 1) return std::nullopt;
    return pid;
}

void TunnelChildren::endLeftover(std::string_view kind, const std::filesystem::path& program,
                                 std::chrono::milliseconds grace) const {
    const auto pid = recorded(kind);
    // The pid has to be read before this. From here the record is gone however the rest turns out.
    forget(kind);
    if (!pid) return;
    const int pidfd = ::pidfd_open(*pid, 0);
    if (pidfd < 0) return;
    // Checked after the pidfd is held: from here the pid cannot pass to another process unseen.
    if (runs(*pid, program) && ::pidfd_send_signal(pidfd, SIGTERM, nullptr, 0) == 0 && !awaitEnd(pidfd, grace)) {
        ::pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
        // Gives the killed process time to end, so that the caller does not go on while it still
        // holds its resources.
        awaitEnd(pidfd, grace);
    }
    ::close(pidfd);
}

}  // namespace helpertool::tunnels
