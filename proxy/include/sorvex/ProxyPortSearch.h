#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "bedrune/Loggable.h"
#include "sorvex/ProxyPortIterator.h"

namespace platform {
class ProcessHandle;
}

namespace sorvex {

// Who holds a port: whether one of the holders is a V2Ray core (its executable's name says
// "v2ray"), and the last holder found, 0 for none.
struct PortLookup {
    bool isCoreHolding = false;
    int processIdentifier = 0;
};

// The sockets of `port` in the calling thread's network namespace and their holders, from /proc:
// sockets of every user, including those whose holders this process may not see.
PortLookup lookUpPort(std::uint16_t port);

// The core this application would have left running: the configured executable on our document.
struct OwnCore {
    std::filesystem::path executable;
    std::filesystem::path document;
};

// True only for a process of our real user running `core.executable` with exactly the arguments
// "-config" and `core.document`. Whatever else merely mentions our paths is not ours.
bool isApplicationProcess(const platform::ProcessHandle& process, const OwnCore& core);

// Finds a free port of the iterator's list, beginning with the one chosen last; a stale core of
// ours that holds a port is sent SIGTERM through a pidfd first (never a process that reused its
// identifier). A port counts as used while any socket of any user takes it. Logs each such
// socket under the port monitor's name.
class ProxyPortSearch : public bedrune::Loggable<ProxyPortSearch> {
public:
    static constexpr std::string_view kTypeName = "ProxyPortMonitor";

    // `ownCore` says, at each search, which core would be ours; none means no core is ours.
    ProxyPortSearch(std::shared_ptr<ProxyPortIterator> iterator, std::function<std::optional<OwnCore>()> ownCore);

    std::optional<std::uint16_t> findUsablePort() const;

private:
    void stopStaleCore(int processIdentifier) const;
    bool isUsed(std::uint16_t port) const;

    const std::shared_ptr<ProxyPortIterator> iterator_;
    const std::function<std::optional<OwnCore>()> ownCore_;
};

}  // namespace sorvex
