/*
 * Judges a server's trust by the pinning mode and the shipped certificates, and derives a key that
 * names this policy. Both work on the same certificate list, which is loaded once, when first
 * needed.
 */
#include "codrel/PinningTrustPolicy.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>

#include "platform/base/Hex.h"
#include "platform/urlsession/URLProtectionSpace.h"

namespace codrel {

platform::URLSessionAuthChallengeDisposition PinningTrustPolicy::evaluate(
    const platform::ServerTrust& trust) const {
    // The certificates are passed as a function, so they are loaded only if the decision asks for
    // them.
    return challengeDisposition(decideTrust(trust.host(), platform::kURLAuthenticationMethodServerTrust,
                                            &trust, mode_, [this] { return pinned(); }));
}

std::string PinningTrustPolicy::poolKey() const {
    std::string key = "codrel.pinning." + mode_.key();
    // Without pinning the certificates do not matter, so they are not loaded for the key.
    if (mode_.isNone()) return key;
    // The set, not its order or repeats, decides.
    std::vector<std::string> digests;
    for (const auto& certificate : pinned()) {
        std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
        SHA256(certificate.data(), certificate.size(), digest.data());
        digests.push_back(platform::hexEncode(digest, platform::HexCase::lower));
    }
    std::ranges::sort(digests);
    const auto [first, last] = std::ranges::unique(digests);
    digests.erase(first, last);
    key += "pins:";
    for (const auto& digest : digests) key += digest + "\n";
    return key;
}

const std::vector<CertificateData>& PinningTrustPolicy::pinned() const {
    // Concurrent first callers wait for one load. Without a loader the list stays empty.
    std::call_once(readOnce_, [this] {
        if (shipped_) pinned_ = shipped_();
    });
    return pinned_;
}

}  // namespace codrel
