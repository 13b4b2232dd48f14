/*
 * Reads a file to its end in blocks of up to 64 KiB and returns the bytes or the POSIX error.
 */
#include "FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace codrel::detail {

std::expected<std::vector<std::uint8_t>, platform::Error> fileContents(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(platform::Error::posix(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    int failure = 0;
    while (true) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count > 0) {
            bytes.insert(bytes.end(), buffer, buffer + count);
        } else if (count == 0) {
            // Zero means the end of the file; an empty file gives an empty vector, not an error.
            break;
        } else if (errno != EINTR) {
            // An interrupted read is simply repeated. Other errors are saved at once, because
            // close() may change errno.
            failure = errno;
            break;
        }
    }
    ::close(descriptor);
    // Bytes read before the failure are dropped.
    if (failure != 0) return std::unexpected(platform::Error::posix(failure));
    return bytes;
}

}  // namespace codrel::detail
