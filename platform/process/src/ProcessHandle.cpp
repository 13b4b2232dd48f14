/*
 * Reads a process's entries under /proc by its number and ties them to the process held by the
 * pidfd. open() takes the pidfd; each reader fetches its /proc entry first and calls stillAlive()
 * afterwards, before it returns anything. The number alone could have passed to another process
 * between two steps, while the pidfd cannot. Signals go through the pidfd and need no such check.
 */
#include "platform/process/ProcessHandle.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <sstream>
#include <system_error>
#include <utility>

#include "Pidfd.h"
#include "platform/files/ReadFile.h"

namespace platform {
namespace {

constexpr std::size_t kMaxProcFileSize = 1024 * 1024;

std::expected<std::string, Error> readProcText(const std::filesystem::path& file) {
    const auto contents = readFile(file, kMaxProcFileSize, {.followLinks = false, .ownedByUser = false});
    if (!contents) return std::unexpected(contents.error());
    return std::string(contents->begin(), contents->end());
}

}  // namespace

std::expected<ProcessHandle, Error> ProcessHandle::open(pid_t pid) {
    // Zero and negative numbers name no single process, so they are reported like one that does
    // not exist, without asking the kernel.
    if (pid <= 0) return std::unexpected(Error::posix(ESRCH));
    const int descriptor = ::pidfd_open(pid, 0);
    if (descriptor < 0) return std::unexpected(Error::posix(errno));
    return ProcessHandle(pid, descriptor);
}

// The source is left with -1, so its destructor closes nothing; it keeps its pid_ but can no
// longer signal or read.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(other.pid_), descriptor_(std::exchange(other.descriptor_, -1)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        pid_ = other.pid_;
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

ProcessHandle::~ProcessHandle() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::filesystem::path ProcessHandle::procPath(const char* name) const {
    return std::filesystem::path("/proc") / std::to_string(pid_) / name;
}

std::expected<void, Error> ProcessHandle::stillAlive() const {
    // Signal 0 delivers nothing: the kernel only makes its checks, that the process exists and
    // that this one may signal it.
    if (::pidfd_send_signal(descriptor_, 0, nullptr, 0) != 0) return std::unexpected(Error::posix(errno));
    return {};
}

std::expected<std::filesystem::path, Error> ProcessHandle::executable() const {
    std::error_code error;
    auto path = std::filesystem::read_symlink(procPath("exe"), error);
    if (error) return std::unexpected(Error::posix(error.value()));
    // Checked after the read, not before: a process alive now held its number during the read too,
    // so the path is its own.
    if (auto alive = stillAlive(); !alive) return std::unexpected(alive.error());
    return path;
}

std::expected<uid_t, Error> ProcessHandle::realUid() const {
    const auto status = readProcText(procPath("status"));
    if (!status) return std::unexpected(status.error());
    if (auto alive = stillAlive(); !alive) return std::unexpected(alive.error());
    std::istringstream lines(*status);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("Uid:")) continue;
        // The line lists the real, effective, saved and filesystem identifiers in that order, so
        // the first number after "Uid:" is the real one.
        std::istringstream fields(line.substr(4));
        unsigned long long real = 0;
        if (fields >> real) return static_cast<uid_t>(real);
    }
    return std::unexpected(Error::posix(EINVAL));
}

std::expected<std::vector<std::string>, Error> ProcessHandle::arguments() const {
    const auto commandLine = readProcText(procPath("cmdline"));
    if (!commandLine) return std::unexpected(commandLine.error());
    if (auto alive = stillAlive(); !alive) return std::unexpected(alive.error());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // Each argument ends with a NUL: "ls\0-l\0" moves start from 0 to 3 to 6 and gives "ls" and
    // "-l". Empty arguments are kept, and text after the last NUL counts as one more.
    while (start < commandLine->size()) {
        const auto end = commandLine->find('\0', start);
        if (end == std::string::npos) {
            arguments.push_back(commandLine->substr(start));
            break;
        }
        arguments.push_back(commandLine->substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::expected<void, Error> ProcessHandle::signal(int signalNumber) const {
    if (::pidfd_send_signal(descriptor_, signalNumber, nullptr, 0) != 0) return std::unexpected(Error::posix(errno));
    return {};
}

}  // namespace platform
