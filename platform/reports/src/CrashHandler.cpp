/*
 * Splits crash recording into a careful setup and a minimal handler. Installation creates and
 * locks the record, formats the header, warms up the backtrace and sets the alternate stack,
 * leaving the results in globals. On a fatal signal the handler reads those globals, writes to the
 * already open descriptor and raises the signal again. A clean exit puts the previous signal
 * actions back and deletes the record.
 */
#include "platform/reports/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#include "CrashRecordName.h"
#include "platform/xdg/EnsureDirectory.h"

namespace platform {
namespace {

constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kAlternateStackSize = 64 * 1024;
constexpr int kMaxFrames = 64;

// Everything the handler touches is prepared at installation: it may not allocate.
int gRecordDescriptor = -1;
// Kept as a null-terminated string so that removeCrashRecord can unlink it.
std::array<char, 4096> gRecordPath{};
std::array<char, 512> gHeader{};
std::size_t gHeaderLength = 0;
// A failed installation gives the claim back; removeCrashRecord does not, so after a clean removal
// a new installation is still refused.
std::atomic<bool> gInstalled{false};
std::array<struct sigaction, kFatalSignals.size()> gPreviousActions{};
std::array<unsigned char, kAlternateStackSize> gAlternateStack{};

// A short write goes on with the rest; an error or a zero ends the loop silently, leaving what was
// written so far.
void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0) return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    writeAll(fd, text, length);
}

// snprintf is not async-signal-safe.
void writeNumber(int fd, long long value) {
    // Room for the 19 digits and sign of a 64-bit value. Digits fill the buffer from its end: -42
    // stores '2', '4', then '-', and the last three bytes are written.
    char digits[24];
    std::size_t at = sizeof digits;
    const bool negative = value < 0;
    // Negated as unsigned, because negating the smallest long long would overflow.
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    // The body runs at least once, so zero is written as "0".
    do {
        digits[--at] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) digits[--at] = '-';
    writeAll(fd, digits + at, sizeof digits - at);
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "?";
    }
}

// The signal is blocked while its own handler runs, so the one raised at the end is delivered when
// the handler returns.
void onFatalSignal(int signal, siginfo_t*, void*) {
    const int fd = gRecordDescriptor;
    if (fd >= 0) {
        writeAll(fd, gHeader.data(), gHeaderLength);
        writeText(fd, "signal: ");
        writeNumber(fd, signal);
        writeText(fd, " ");
        writeText(fd, signalName(signal));
        writeText(fd, "\ntime: ");
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        writeNumber(fd, static_cast<long long>(now.tv_sec));
        writeText(fd, "\nbacktrace:\n");
        void* frames[kMaxFrames];
        const int count = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        ::fsync(fd);
    }
    // The handler was installed with SA_RESETHAND: the default action ends the process as the
    // signal would have, with its core dump and exit status.
    ::raise(signal);
}

}  // namespace

std::expected<void, Error> installCrashHandler(const std::filesystem::path& folder) {
    if (gInstalled.exchange(true)) return std::unexpected(Error::posix(EALREADY));
    const auto fail = [](int error) {
        gInstalled = false;
        return std::unexpected(Error::posix(error));
    };
    if (auto made = ensureDirectory(folder); !made) {
        gInstalled = false;
        return std::unexpected(made.error());
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::string path = (folder / crashRecordName(now.tv_sec, ::getpid())).string();
    // A path of exactly 4096 characters is refused too: the terminating null needs the last byte.
    if (path.size() >= gRecordPath.size()) return fail(ENAMETOOLONG);
    // O_EXCL refuses an existing file. O_CLOEXEC keeps the descriptor from programs this process
    // executes; an inherited one would share the lock and make the record look in use after this
    // process has ended.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_APPEND, 0600);
    if (fd < 0) return fail(errno);
    // The lock tells the next start's scan that this run is still going.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close and unlink may overwrite errno.
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return fail(error);
    }
    path.copy(gRecordPath.data(), path.size());
    gRecordPath[path.size()] = '\0';
    const int headerLength = std::snprintf(gHeader.data(), gHeader.size(), "process: %d\nstarted: %lld\n",
                                           static_cast<int>(::getpid()), static_cast<long long>(now.tv_sec));
    gHeaderLength = static_cast<std::size_t>(headerLength);

    // backtrace() loads libgcc on first use, which allocates: do it now, not in the handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    stack_t alternate{};
    alternate.ss_sp = gAlternateStack.data();
    alternate.ss_size = gAlternateStack.size();
    if (::sigaltstack(&alternate, nullptr) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return fail(error);
    }
    // Set before the handlers go in, so that a signal arriving right after finds its record.
    gRecordDescriptor = fd;
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // Without SA_ONSTACK a stack overflow could not be recorded, as the handler would need the
    // exhausted stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
        ::sigaction(kFatalSignals[i], &action, &gPreviousActions[i]);
    return {};
}

void removeCrashRecord() {
    // After a removal the descriptor is -1, so a second call does nothing.
    if (!gInstalled.load() || gRecordDescriptor < 0) return;
    // The previous actions return before the descriptor closes; otherwise a signal in between
    // would write to a closed descriptor.
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
        ::sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
    ::unlink(gRecordPath.data());
    ::close(gRecordDescriptor);
    gRecordDescriptor = -1;
}

}  // namespace platform
