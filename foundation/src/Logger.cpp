#include "bedrune/Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>

#include "LogLine.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/error/Fatal.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SetAside.h"
#include "platform/xdg/EnsureDirectory.h"
#include "platform/xdg/XdgDirectories.h"

namespace bedrune {
namespace {

// One lock for every write, truncation and change of the file's name or limit in the process,
// so that the size check and the line after it are one step and lines never interleave.
std::mutex& fileMutex() {
    static std::mutex mutex;
    return mutex;
}

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Logger>& sharedSlot() {
    static std::shared_ptr<Logger> logger;
    return logger;
}

bool shouldLog() { return platform::UserDefaults::standard()->boolForKey(Logger::kShouldUseLoggerKey); }

bool isOverLimit(off_t size, std::int64_t limit) { return limit < 0 || static_cast<std::int64_t>(size) > limit; }

// One whole line on standard error: the log itself is what failed, so the note cannot go there.
void reportLine(const std::string& text) {
    const std::string line = "Logger: " + text + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

// The log file, opened for writing: only a regular file of this user, never through a link (its
// target would be truncated and narrowed) and never blocking on a FIFO. Anything else in its
// place is set aside once, as a damaged file is, and a new file made. -1 when there is none.
int openLogFile(const std::filesystem::path& path, int flags) {
    auto descriptor = platform::openRegularFile(path, flags | O_WRONLY | O_CREAT);
    if (!descriptor && platform::isForeignFile(descriptor.error())) {
        auto aside = platform::setFileAside(path);
        if (!aside) {
            reportLine(path.string() + " is " + descriptor.error().description() +
                       " and could not be set aside (" + aside.error().description() +
                       "); nothing is logged");
            return -1;
        }
        reportLine(path.string() + " was " + descriptor.error().description() + "; set aside as " +
                   aside->string() + ", logging to a new file");
        descriptor = platform::openRegularFile(path, flags | O_WRONLY | O_CREAT);
    }
    if (!descriptor) return -1;
    // A file made by someone else's umask is narrowed: the log may name servers and addresses.
    struct stat status {};
    if (::fstat(descriptor->get(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::fchmod(descriptor->get(), S_IRUSR | S_IWUSR);
    }
    return descriptor->release();
}

void writeAll(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // logging never reports a failure
        done += static_cast<std::size_t>(written);
    }
}

void logFatalMessage(std::string_view message) {
    // A fatal stop inside the logger itself must not come back here.
    thread_local bool logging = false;
    if (logging) return;
    logging = true;
    Logger::log("Fatal error: " + std::string(message));
    logging = false;
}

// Installed when the library is loaded, so that every fatal stop of the program is logged.
[[maybe_unused]] const bool fatalHookInstalled = [] {
    platform::setFatalHook(logFatalMessage);
    return true;
}();

}  // namespace

std::shared_ptr<Logger> Logger::shared() {
    std::lock_guard lock(sharedMutex());
    auto& logger = sharedSlot();
    if (!logger) {
        std::optional<std::filesystem::path> directory = platform::documentsDir();
        if (!platform::ensureDirectory(*directory)) directory.reset();
        logger = std::make_shared<Logger>(Private{}, std::move(directory));
    }
    return logger;
}

void Logger::resetForTesting() {
    std::shared_ptr<Logger> dropped;
    std::lock_guard lock(sharedMutex());
    dropped = std::exchange(sharedSlot(), nullptr);
}

Logger::Logger(Private, std::optional<std::filesystem::path> directory) : directory_(std::move(directory)) {}

void Logger::makeLogging(bool active) {
    shared();
    const auto defaults = platform::UserDefaults::standard();
    if (defaults->boolForKey(kShouldUseLoggerKey) != active) defaults->set(kShouldUseLoggerKey, active);
}

void Logger::clearDefaults() {
    shared();
    platform::UserDefaults::standard()->removeObject(kShouldUseLoggerKey);
}

void Logger::changeFileName(std::string fileName) {
    const auto logger = shared();
    std::lock_guard lock(fileMutex());
    logger->fileName_ = std::move(fileName);
}

void Logger::changeFileSizeLimit(std::int64_t limit) {
    const auto logger = shared();
    std::lock_guard lock(fileMutex());
    logger->fileSizeLimit_ = limit;
}

void Logger::clean() {
    const auto logger = shared();
    if (!logger->directory_) return;
    std::lock_guard lock(fileMutex());
    const int descriptor = openLogFile(*logger->directory_ / logger->fileName_, 0);
    if (descriptor < 0) return;
    [[maybe_unused]] const int truncated = ::ftruncate(descriptor, 0);
    ::close(descriptor);
}

std::optional<std::filesystem::path> Logger::filePath() const {
    if (!directory_) return std::nullopt;
    std::lock_guard lock(fileMutex());
    return *directory_ / fileName_;
}

void Logger::write(std::string_view piece) {
    std::string text;
    if (!detail::isBlank(piece)) text = detail::logPrefix(std::chrono::system_clock::now());
    text.append(piece);
    append(text);
}

void Logger::writeLine(std::string_view item) {
    std::string line;
    if (!detail::isBlank(item)) line = detail::logPrefix(std::chrono::system_clock::now());
    line.append(item);
    line.push_back('\n');
    append(line);
}

void Logger::append(const std::string& text) {
    if (!directory_ || !shouldLog()) return;
    std::lock_guard lock(fileMutex());
    const int descriptor = openLogFile(*directory_ / fileName_, O_APPEND);
    if (descriptor < 0) return;
    // The check runs before the line, so the line that crosses the limit is kept and the next
    // one starts the file afresh.
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && isOverLimit(status.st_size, fileSizeLimit_)) {
        [[maybe_unused]] const int truncated = ::ftruncate(descriptor, 0);
    }
    writeAll(descriptor, text);
    ::close(descriptor);
}

}  // namespace bedrune
