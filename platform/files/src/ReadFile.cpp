/*
 * Reads a regular file whole into memory under a size limit. openRegularFile decides whether the
 * path may be used at all; the limit is then checked against fstat before reading and again with
 * each chunk. readFileIfPresent wraps this and turns ENOENT alone into an empty optional.
 */
#include "platform/files/ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

Error tooLarge(std::size_t maximumSize) {
    return Error(std::string(kPOSIXErrorDomain), EFBIG,
                 "larger than " + std::to_string(maximumSize) + " bytes");
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> readFile(const std::filesystem::path& file,
                                                         std::size_t maximumSize, FileChecks checks) {
    auto descriptor = openRegularFile(file, O_RDONLY, checks);
    if (!descriptor) return std::unexpected(std::move(descriptor.error()));
    struct stat status {};
    if (::fstat(descriptor->get(), &status) != 0) return std::unexpected(Error::posix(errno));
    if (static_cast<std::uintmax_t>(status.st_size) > maximumSize)
        return std::unexpected(tooLarge(maximumSize));

    std::vector<std::uint8_t> contents;
    // Only a hint for the allocation: read() decides where the content ends, so a file that
    // shrinks meanwhile comes back shorter.
    contents.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t buffer[16384];
    for (;;) {
        // With a limit of 20000 and a file that grows to 30000 after the fstat, the first 16384
        // bytes are kept and the next 13616 are refused.
        const ssize_t count = ::read(descriptor->get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::posix(errno));
        }
        if (count == 0) return contents;
        // The bound holds again while reading: the file may grow meanwhile.
        if (contents.size() + static_cast<std::size_t>(count) > maximumSize) {
            return std::unexpected(tooLarge(maximumSize));
        }
        contents.insert(contents.end(), buffer, buffer + count);
    }
}

std::expected<std::optional<std::vector<std::uint8_t>>, Error> readFileIfPresent(
    const std::filesystem::path& file, std::size_t maximumSize, FileChecks checks) {
    auto contents = readFile(file, maximumSize, checks);
    // An empty file gives an optional that holds an empty vector, which keeps it apart from a
    // missing one.
    if (contents) return std::optional(std::move(*contents));
    if (contents.error().is(kPOSIXErrorDomain, ENOENT)) return std::optional<std::vector<std::uint8_t>>();
    return std::unexpected(std::move(contents.error()));
}

}  // namespace platform
