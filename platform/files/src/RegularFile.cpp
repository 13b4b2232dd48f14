/*
 * Opens a path and hands out the descriptor only when it refers to a regular file of an accepted
 * owner. Kind and owner are read from the open descriptor, not from the path, so a file swapped in
 * afterwards cannot change the answer. Refusals seen by open() and by fstat() end in the same
 * codes, which isForeignFile recognises.
 */
#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

Error posixError(int code, std::string description) {
    return Error(std::string(kPOSIXErrorDomain), code, std::move(description));
}

}  // namespace

std::expected<FileDescriptor, Error> openRegularFile(const std::filesystem::path& file, int flags,
                                                     FileChecks checks, mode_t mode) {
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before fstat could
    // refuse it.
    flags |= O_CLOEXEC | O_NONBLOCK;
    if (!checks.followLinks) flags |= O_NOFOLLOW;
    int fd = -1;
    do {
        fd = ::open(file.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // When links are followed, ELOOP means too many of them and is reported with the system's
        // text.
        if (errno == ELOOP && !checks.followLinks)
            return std::unexpected(posixError(ELOOP, "a symbolic link"));
        // Opening a folder for writing, or a FIFO for writing with no reader, says so only here.
        if (errno == EISDIR) return std::unexpected(posixError(EISDIR, "a folder, not a regular file"));
        if (errno == ENXIO) return std::unexpected(posixError(EINVAL, "not a regular file"));
        return std::unexpected(Error::posix(errno));
    }
    // Owned from here on, so the refusals below close it.
    FileDescriptor descriptor(fd);
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) return std::unexpected(Error::posix(errno));
    if (S_ISDIR(status.st_mode)) return std::unexpected(posixError(EISDIR, "a folder, not a regular file"));
    if (!S_ISREG(status.st_mode)) return std::unexpected(posixError(EINVAL, "not a regular file"));
    if (checks.ownedByUser && status.st_uid != ::geteuid()) {
        return std::unexpected(posixError(EPERM, "owned by another user"));
    }
    return descriptor;
}

bool isForeignFile(const Error& error) {
    return error.domain() == kPOSIXErrorDomain && (error.code() == ELOOP || error.code() == EISDIR ||
                                                   error.code() == EINVAL || error.code() == EPERM);
}

}  // namespace platform
