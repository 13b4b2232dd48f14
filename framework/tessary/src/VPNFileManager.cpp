#include "tessary/VPNFileManager.h"

#include <string>

#include "ApplicationSupportFolder.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"

namespace tessary {

bool VPNFileManager::saveDomainFile(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (!name.ends_with(kDomainFileExtension)) {
        log("Refused " + path.string() + ": not a domain file (\"" + std::string(kDomainFileExtension) +
            "\")");
        return false;
    }
    // The user's own file, so anyone's; but no link is followed, and only a small regular file is
    // read (a FIFO or device would block or never end).
    auto contents =
        platform::readFile(path, kMaximumDomainFileSize, {.followLinks = false, .ownedByUser = false});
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
