/*
 * Checks a package held in memory and writes it to disk only after its size, announced length and
 * signature have all passed. The cheap size checks run before the signature has to be computed
 * over the whole package. On success the caller owns the returned file and the folder made for it.
 */
#include "platform/update/VerifiedDownload.h"

#include <cstdlib>
#include <string>

#include "platform/files/AtomicFile.h"
#include "platform/update/UpdateSignature.h"
#include "platform/xdg/EnsureDirectory.h"

namespace platform {
namespace {

Error downloadError(UpdateErrorCode code, std::string description) {
    return Error(std::string(kUpdateErrorDomain), static_cast<std::int64_t>(code), std::move(description));
}

// The package's own name, from the last part of its address; never a path.
std::string packageFileName(const std::string& url) {
    // An address ending in "/files/app.deb?x=1" gives "app.deb". Without any slash, npos + 1 wraps
    // to 0 and the whole text is kept.
    std::string name = url.substr(url.find_last_of('/') + 1);
    name = name.substr(0, name.find_first_of("?#"));
    if (name.empty() || name == "." || name == "..") return "update.pkg";
    return name;
}

}  // namespace

std::expected<std::filesystem::path, Error> storeVerifiedDownload(
    std::span<const std::uint8_t> package, const AppcastItem& item, std::span<const std::uint8_t> publicKey,
    const std::filesystem::path& updatesFolder) {
    if (package.size() > kMaxUpdateSize || item.length > kMaxUpdateSize) {
        return std::unexpected(downloadError(UpdateErrorCode::tooLarge, "The update is larger than allowed"));
    }
    if (package.size() != item.length) {
        return std::unexpected(
            downloadError(UpdateErrorCode::badDownload, "The update's length is not the feed's"));
    }
    if (!verifyEd25519(publicKey, package, item.signature)) {
        return std::unexpected(downloadError(UpdateErrorCode::badDownload, "The update is not signed by us"));
    }
    if (auto made = ensureDirectory(updatesFolder); !made) return std::unexpected(made.error());
    std::string folder = (updatesFolder / "download-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so from here on folder holds the real name.
    if (::mkdtemp(folder.data()) == nullptr) return std::unexpected(Error::posix(errno));
    const std::filesystem::path file = std::filesystem::path(folder) / packageFileName(item.url);
    if (auto written = writeFileAtomically(file, package, 0600); !written) {
        // Cleanup uses its own error code, so a failed removal neither throws nor hides the write
        // error that is returned.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return std::unexpected(written.error());
    }
    return file;
}

}  // namespace platform
