#pragma once

#include <filesystem>

#include "helpertool/HelperConfig.h"
#include "platform/xpc/PeerCredentials.h"

namespace helpertool {

// Who may talk to the helper, from the kernel's credentials of the peer: root, or the user the
// helper was installed for, running one of the configured client programs (its /proc/<pid>/exe
// among `client_exe`, when any is configured; a client program replaced on disk while it runs
// counts as its path). Refusals are logged with pid and uid.
bool admitPeer(const HelperConfig& config, const platform::PeerCredentials& peer,
               const std::filesystem::path& proc = "/proc");

}  // namespace helpertool
