#include "codrel/BundleCertificates.h"

#include <openssl/x509.h>

#include <algorithm>
#include <optional>

#include "platform/files/ReadFile.h"

namespace codrel {

namespace {

// Far beyond any certificate; a larger resource is not one.
constexpr std::size_t kMaximumCertificateSize = 1 << 20;

// The certificate's DER when the bytes are exactly one DER certificate.
std::optional<CertificateData> derCertificate(const std::vector<std::uint8_t>& bytes) {
    const unsigned char* cursor = bytes.data();
    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(bytes.size()));
    if (certificate == nullptr) return std::nullopt;
    const bool whole = cursor == bytes.data() + bytes.size();
    X509_free(certificate);
    if (!whole) return std::nullopt;
    return bytes;
}

}  // namespace

std::vector<CertificateData> certificates(const platform::Bundle& bundle) {
    return certificates([&](std::string_view type) { return bundle.paths(type); });
}

std::vector<CertificateData> certificates(
    const std::function<std::vector<std::filesystem::path>(std::string_view type)>& pathsOfType) {
    std::vector<std::filesystem::path> paths;
    for (const auto type : kCertificateResourceTypes) {
        for (auto& path : pathsOfType(type)) {
            if (std::ranges::find(paths, path) == paths.end()) paths.push_back(std::move(path));
        }
    }
    std::vector<CertificateData> found;
    for (const auto& path : paths) {
        // Resources of the installation: links are fine, and root owns them.
        const auto bytes =
            platform::readFile(path, kMaximumCertificateSize, {.followLinks = true, .ownedByUser = false});
        if (!bytes) continue;
        if (auto der = derCertificate(*bytes)) found.push_back(std::move(*der));
    }
    return found;
}

}  // namespace codrel
