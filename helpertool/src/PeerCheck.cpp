#include "helpertool/PeerCheck.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>

#include "helpertool/HelperEvents.h"

namespace helpertool {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

void refuse(const platform::PeerCredentials& peer, std::string_view why) {
    journal("refused a caller (pid " + std::to_string(peer.pid) + ", uid " + std::to_string(peer.uid) + "): " +
            std::string(why));
}

}  // namespace

bool admitPeer(const HelperConfig& config, const platform::PeerCredentials& peer, const std::filesystem::path& proc) {
    if (peer.uid == 0) return true;
    if (!config.allowedUid || peer.uid != *config.allowedUid) {
        refuse(peer, "not the installing user");
        return false;
    }
    if (config.clientExecutables.empty()) return true;
    std::error_code error;
    auto executable = std::filesystem::read_symlink(proc / std::to_string(peer.pid) / "exe", error);
    if (error) {
        refuse(peer, "its program cannot be read");
        return false;
    }
    // A client whose program file was replaced while it runs (a package upgrade) reads as
    // "<path> (deleted)". It is still the installing user's client: the uid is the boundary, and
    // the program check only keeps other programs from calling by mistake.
    if (std::string text = executable.string(); text.ends_with(kDeletedSuffix)) {
        text.resize(text.size() - kDeletedSuffix.size());
        executable = text;
    }
    const bool known = std::ranges::any_of(config.clientExecutables, [&](const std::filesystem::path& allowed) {
        std::error_code ignored;
        const auto canonical = std::filesystem::weakly_canonical(allowed, ignored);
        return executable == allowed || (!ignored && executable == canonical);
    });
    if (!known) refuse(peer, "not the client program");
    return known;
}

}  // namespace helpertool
