#include "platform/xdg/EnsureDirectory.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {

std::expected<void, Error> ensureDirectory(const std::filesystem::path& path) {
    if (path.empty()) return std::unexpected(Error::posix(ENOENT));
    std::filesystem::path partial;
    for (const auto& part : path.lexically_normal()) {
        partial /= part;
        if (part.empty()) continue;  // the trailing separator of "a/b/"
        if (::mkdir(partial.c_str(), S_IRWXU) == 0) {
            // The umask may have taken bits away; the folder is the user's alone, no more and no less.
            if (::chmod(partial.c_str(), S_IRWXU) != 0) return std::unexpected(Error::posix(errno));
            continue;
        }
        if (errno != EEXIST) return std::unexpected(Error::posix(errno));
        struct stat status {};
        if (::stat(partial.c_str(), &status) != 0) return std::unexpected(Error::posix(errno));
        if (!S_ISDIR(status.st_mode)) return std::unexpected(Error::posix(ENOTDIR));
    }
    return {};
}

}  // namespace platform
