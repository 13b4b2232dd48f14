/*
 * Moves a file out of the way under the first free name. The rename or link itself finds out
 * whether a name is taken, which leaves no gap between a check and the move.
 */
#include "platform/files/SetAside.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

std::expected<std::filesystem::path, Error> setFileAside(const std::filesystem::path& file) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::filesystem::path aside = file;
        aside += attempt == 0 ? std::string(".corrupt") : ".corrupt." + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EINVAL) return std::unexpected(Error::posix(errno));
        // A file system without RENAME_NOREPLACE: a hard link fails rather than replace.
        if (::link(file.c_str(), aside.c_str()) == 0) {
            ::unlink(file.c_str());
            return aside;
        }
        if (errno != EEXIST) return std::unexpected(Error::posix(errno));
    }
    // All 1000 names are taken, from ".corrupt" to ".corrupt.999".
    return std::unexpected(Error::posix(EEXIST));
}

}  // namespace platform
