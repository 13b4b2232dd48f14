/*
 * Reads whole files into memory through raw descriptors, with an upper limit on their size.
 */
#include "FileIO.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files/FileDescriptor.h"

namespace tessary::detail {
namespace {

std::unexpected<platform::Error> lastError() { return std::unexpected(platform::Error::posix(errno)); }

}  // namespace

std::expected<Bytes, platform::Error> readToEnd(int fd, std::size_t maximumSize) {
    Bytes contents;
    std::uint8_t buffer[16384];
    for (;;) {
        // A read may deliver less than was asked, so only a count of 0 means the end.
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (count == 0) return contents;
        // Tested before appending, so `contents` stays within the limit. With a limit of 10 and 8
        // bytes held, 2 more are accepted and 3 fail.
        if (contents.size() + static_cast<std::size_t>(count) > maximumSize) {
            return std::unexpected(platform::Error::posix(EFBIG));
        }
        contents.insert(contents.end(), buffer, buffer + count);
    }
}

std::expected<std::optional<Bytes>, platform::Error> readFileIfPresent(const std::filesystem::path& file,
                                                                       std::size_t maximumSize) {
    platform::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        // A missing parent folder also gives ENOENT and so counts as absent; a symbolic link fails
        // with another code and is an error.
        if (errno == ENOENT) return std::optional<Bytes>();
        return lastError();
    }
    auto contents = readToEnd(fd.get(), maximumSize);
    if (!contents) return std::unexpected(std::move(contents.error()));
    return std::optional<Bytes>(std::move(*contents));
}

}  // namespace tessary::detail
