#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error/Error.h"

namespace platform {

// One release the feed offers: an RSS item whose enclosure carries the release's build number,
// version, the package's https address, its length in bytes and its Ed25519 signature (Base64).
struct AppcastItem {
    std::int64_t build = 0;
    std::string version;
    std::string url;
    std::uint64_t length = 0;
    std::string signature;

    bool operator==(const AppcastItem&) const = default;
};

inline constexpr std::string_view kUpdateErrorDomain = "TavrinUpdateErrorDomain";
enum class UpdateErrorCode : std::int64_t {
    badFeedSignature = 1,
    malformedFeed = 2,
    badDownload = 3,
    tooLarge = 4,
    installFailed = 5
};

// The feed's items, read only after the feed's detached signature checks out under the
// deployment's key. Items without a complete, well-formed https enclosure are left out.
std::expected<std::vector<AppcastItem>, Error> readSignedAppcast(std::span<const std::uint8_t> feed,
                                                                 std::string_view base64Signature,
                                                                 std::span<const std::uint8_t> publicKey);

// The newest item strictly newer than the running build, unless its version is the one the
// user skipped.
std::optional<AppcastItem> newerUpdate(const std::vector<AppcastItem>& items, std::int64_t currentBuild,
                                       std::string_view skippedVersion);

}  // namespace platform
