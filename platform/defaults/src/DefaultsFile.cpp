#include "DefaultsFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/xdg/EnsureDirectory.h"

namespace platform {
namespace {

// Closes the descriptor at scope end unless released.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::unexpected<Error> lastError() { return std::unexpected(Error::posix(errno)); }

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::expected<std::optional<std::string>, Error> readWholeFile(const std::filesystem::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return lastError();
    }
    std::string contents;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (count == 0) break;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    return contents;
}

std::expected<void, Error> writeFileAtomically(const std::filesystem::path& file, std::string_view contents) {
    const auto folder = file.parent_path();
    if (auto made = ensureDirectory(folder); !made) return made;
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) return lastError();
    auto fail = [&]() -> std::expected<void, Error> {
        auto error = lastError();
        ::unlink(temporary.c_str());
        return error;
    };
    if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0 || !writeAll(fd.get(), contents) ||
        ::fsync(fd.get()) != 0) {
        return fail();
    }
    if (::close(fd.release()) != 0) return fail();
    // The folder is not synced: after a crash the file is the old or the new one, either whole,
    // and a sync per change would double the cost of every setter.
    if (::rename(temporary.c_str(), file.c_str()) != 0) return fail();
    return {};
}

std::expected<std::filesystem::path, Error> setFileAside(const std::filesystem::path& file) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::filesystem::path aside = file;
        aside += attempt == 0 ? std::string(".corrupt") : ".corrupt." + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EINVAL) return lastError();
        // A file system without RENAME_NOREPLACE: a hard link fails rather than replace.
        if (::link(file.c_str(), aside.c_str()) == 0) {
            ::unlink(file.c_str());
            return aside;
        }
        if (errno != EEXIST) return lastError();
    }
    return std::unexpected(Error::posix(EEXIST));
}

}  // namespace platform
