/*
 * Reads whole files into memory under a size limit and replaces files by way of a temporary
 * sibling, reporting failures as errno-based errors. Both paths keep descriptors in a scoped
 * owner, so an early return still closes them. Because errors are built from errno, each is
 * captured before a cleanup call can overwrite it.
 */
#include "FileIO.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tessary::detail {
namespace {

std::unexpected<platform::Error> lastError() { return std::unexpected(platform::Error::posix(errno)); }

// A write may take only part of the data: if 6 of 10 bytes go out, the next pass offers the last
// 4. On false, errno still holds the cause for lastError().
bool writeAll(int fd, std::span<const std::uint8_t> contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents = contents.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<Bytes, platform::Error> readToEnd(int fd, std::size_t maximumSize) {
    Bytes contents;
    std::uint8_t buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (count == 0) return contents;
        // Checked before appending, so contents never exceed the limit: with a maximum of 100 and
        // 90 held, 10 more bytes fit but 11 give EFBIG.
        if (contents.size() + static_cast<std::size_t>(count) > maximumSize) {
            return std::unexpected(platform::Error::posix(EFBIG));
        }
        contents.insert(contents.end(), buffer, buffer + count);
    }
}

std::expected<std::optional<Bytes>, platform::Error> readFileIfPresent(const std::filesystem::path& file,
                                                                       std::size_t maximumSize) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        // Only ENOENT means absent; a symbolic link fails with ELOOP and is an error, while an
        // empty file yields present but empty bytes.
        if (errno == ENOENT) return std::optional<Bytes>();
        return lastError();
    }
    auto contents = readToEnd(fd.get(), maximumSize);
    if (!contents) return std::unexpected(std::move(contents.error()));
    return std::optional<Bytes>(std::move(*contents));
}

std::expected<void, platform::Error> replaceFileAtomically(const std::filesystem::path& file,
                                                           std::span<const std::uint8_t> contents) {
    const auto folder = file.parent_path();
    // Staying in the target's folder keeps the rename within one file system; mkostemp overwrites
    // the six X's in place.
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    // mkostemp makes the file 0600 whatever the umask.
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return lastError();
    {
        FileDescriptor fd(descriptor);
        if (!writeAll(fd.get(), contents) || ::fsync(fd.get()) != 0) {
            auto error = lastError();
            ::unlink(temporary.c_str());
            return error;
        }
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        auto error = lastError();
        ::unlink(temporary.c_str());
        return error;
    }
    FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here comes after the rename, so an error does not mean the old content is still
    // there.
    if (folderFd.get() < 0 || ::fsync(folderFd.get()) != 0) return lastError();
    return {};
}

}  // namespace tessary::detail
