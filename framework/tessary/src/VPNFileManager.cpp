#include "tessary/VPNFileManager.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "ApplicationSupportFolder.h"
#include "FileIO.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileDescriptor.h"

namespace tessary {

bool VPNFileManager::saveDomainFile(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (!name.ends_with(kDomainFileExtension)) {
        log("Refused " + path.string() + ": not a domain file (\"" + std::string(kDomainFileExtension) +
            "\")");
        return false;
    }
    // No link is followed, and a FIFO or device must not block the open: only a regular file
    // passes the check below.
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) {
        const int error = errno;
        log("Refused " + path.string() +
            (error == ELOOP ? ": a symbolic link" : ": " + platform::Error::posix(error).description()));
        return false;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        log("Refused " + path.string() + ": not a regular file");
        return false;
    }
    if (static_cast<std::uintmax_t>(status.st_size) > kMaximumDomainFileSize) {
        log("Refused " + path.string() + ": larger than " + std::to_string(kMaximumDomainFileSize) +
            " bytes");
        return false;
    }
    // Read with the bound again: the file may grow meanwhile.
    auto contents = detail::readToEnd(fd.get(), kMaximumDomainFileSize);
    if (!contents) {
        log("Refused " + path.string() + ": " + contents.error().description());
        return false;
    }
    auto folder = detail::applicationSupportDirectory();
    if (!folder) {
        log("Cannot keep " + path.string() + ": " + folder.error().description());
        return false;
    }
    if (auto replaced = platform::writeFileAtomically(*folder / kDomainFileName, *contents); !replaced) {
        log("Cannot keep " + path.string() + ": " + replaced.error().description());
        return false;
    }
    log("Kept " + path.string() + " as " + std::string(kDomainFileName));
    return true;
}

}  // namespace tessary
