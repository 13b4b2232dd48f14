/*
 * Reads a whole file into memory and moves an unwanted one to a free name beside it. Both
 * functions make raw system calls and pass a failure on through lastError, which has to run before
 * another call can change errno. A missing file is an empty result for the read but an error for
 * the move.
 */
#include "DefaultsFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/FileDescriptor.h"

namespace platform {
namespace {

std::unexpected<Error> lastError() { return std::unexpected(Error::posix(errno)); }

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
            // A signal can end the call before any byte arrives; contents is untouched, so the
            // read is simply repeated.
            if (errno == EINTR) continue;
            return lastError();
        }
        if (count == 0) break;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    return contents;
}

std::expected<std::filesystem::path, Error> setFileAside(const std::filesystem::path& file) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::filesystem::path aside = file;
        // For "a.json" the names tried are "a.json.corrupt", "a.json.corrupt.1" and so on up to
        // "a.json.corrupt.999", then EEXIST is returned.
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
