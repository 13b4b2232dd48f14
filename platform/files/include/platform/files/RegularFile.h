#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>

#include "platform/error/Error.h"
#include "platform/files/FileDescriptor.h"

namespace platform {

// What a file must be for us to use it. Files the client keeps itself (settings, log, data
// files) refuse links and other owners, so that nobody can point them at another file or slip
// in one of their own; a file the user or the installation names may be reached through a link.
struct FileChecks {
    bool followLinks = false;
    bool ownedByUser = true;  // by the effective user of this process
};

// Opens a regular file with `flags` (O_CLOEXEC and O_NONBLOCK are added; O_NOFOLLOW unless links
// are followed) and `mode` for one it creates. Never blocks, even on a FIFO or device in the
// file's place. What is not such a file is refused with a POSIX error: ELOOP for a symbolic link,
// EISDIR for a folder, EINVAL for any other kind of file (FIFO, socket, device), EPERM for a
// file of another owner; the descriptions say so in words.
std::expected<FileDescriptor, Error> openRegularFile(const std::filesystem::path& file, int flags,
                                                     FileChecks checks = {}, mode_t mode = 0600);

// True for the refusals above: something that is not a file of ours stands at the path, and
// should be set aside rather than used or replaced in place.
bool isForeignFile(const Error& error);

}  // namespace platform
