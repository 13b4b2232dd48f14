#include "tessary/VPNFileManager.h"

#include <string>

#include "ApplicationSupportFolder.h"
#include "platform/describe/LoggableText.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"

namespace tessary {

bool VPNFileManager::saveDomainFile(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // The name was handed from outside: it may hold a line break or anything else.
    const std::string shown = platform::loggableText(path.string());
    if (!name.ends_with(kDomainFileExtension)) {
        log("Refused " + shown + ": not a domain file (\"" + std::string(kDomainFileExtension) +
            "\")");
        return false;
    }
    // The user's own file, so anyone's; but no link is followed, and only a small regular file is
    // read (a FIFO or device would block or never end).
    auto contents =
        platform::readFile(path, kMaximumDomainFileSize, {.followLinks = false, .ownedByUser = false});
    if (!contents) {
        log("Refused " + shown + ": " + contents.error().description());
        return false;
    }
    auto folder = detail::applicationSupportDirectory();
    if (!folder) {
        log("Cannot keep " + shown + ": " + folder.error().description());
        return false;
    }
    if (auto replaced = platform::writeFileAtomically(*folder / kDomainFileName, *contents); !replaced) {
        log("Cannot keep " + shown + ": " + replaced.error().description());
        return false;
    }
    log("Kept " + shown + " as " + std::string(kDomainFileName));
    return true;
}

}  // namespace tessary
