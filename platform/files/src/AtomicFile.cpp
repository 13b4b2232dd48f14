#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/FileDescriptor.h"

namespace platform {
namespace {

std::unexpected<Error> lastError() { return std::unexpected(Error::posix(errno)); }

// Short writes continue where they stopped; only a real error ends the loop.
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

std::expected<void, Error> writeFileAtomically(const std::filesystem::path& file,
                                               std::span<const std::uint8_t> contents, mode_t mode,
                                               Durability durability) {
    const bool sync = durability == Durability::powerLoss;
    // The temporary must sit on the file's own file system for the rename to be atomic.
    auto folder = file.parent_path();
    if (folder.empty()) folder = ".";
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) return lastError();
    auto fail = [&]() -> std::expected<void, Error> {
        auto error = lastError();
        ::unlink(temporary.c_str());
        return error;
    };
    // fchmod, unlike the creating open, ignores the umask.
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), contents) || (sync && ::fsync(fd.get()) != 0)) {
        return fail();
    }
    // A late write error (a full disk over NFS) shows only here.
    if (::close(fd.release()) != 0) return fail();
    if (::rename(temporary.c_str(), file.c_str()) != 0) return fail();
    if (!sync) return {};
    FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0 || ::fsync(folderFd.get()) != 0) return lastError();
    return {};
}

std::expected<void, Error> writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                                               mode_t mode, Durability durability) {
    return writeFileAtomically(
        file, std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()), mode,
        durability);
}

}  // namespace platform
