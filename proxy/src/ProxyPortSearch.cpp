/*
 * Finds a local port the proxy core can listen on, clearing away a core left over from an earlier
 * run where it can. For each candidate it looks up who holds the port, asks a holder that proves
 * to be this application's own core to end, and then tests whether the port is free. Processes are
 * judged through handles, so the one examined is the one signalled.
 */
#include "sorvex/ProxyPortSearch.h"

#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "platform/process/ProcessHandle.h"
#include "platform/process/SocketTable.h"

namespace sorvex {

// Goes from the port to its sockets and from each inode to the processes holding it. Unreadable
// socket tables give the untouched default result.
PortLookup lookUpPort(std::uint16_t port) {
    PortLookup lookup;
    const auto sockets = platform::socketsOnPort(port);
    if (!sockets) return lookup;
    for (const auto& socket : *sockets) {
        for (const pid_t holder : platform::socketHolders(socket.inode)) {
            lookup.processIdentifier = holder;
            const auto process = platform::ProcessHandle::open(holder);
            if (!process) continue;
            const auto executable = process->executable();
            // Any file name containing "v2ray" counts here, including another program's core. That
            // is too wide a test to signal on, so stopStaleCore asks isApplicationProcess first.
            if (executable && executable->filename().string().find("v2ray") != std::string::npos) {
                lookup.isCoreHolding = true;
            }
        }
    }
    return lookup;
}

// True only for a process that looks just like one ProxyRunner::run launches: same executable,
// same user and the same three arguments, program, "-config" and document. The configuration test
// adds "-test", which makes four, so it does not match. Whatever cannot be read counts as no
// match.
bool isApplicationProcess(const platform::ProcessHandle& process, const OwnCore& core) {
    const auto executable = process.executable();
    const auto uid = process.realUid();
    const auto arguments = process.arguments();
    if (!executable || !uid || !arguments) return false;
    std::error_code error;
    // Compares the files themselves and not their spelling, so a path through a symbolic link
    // still matches.
    const bool sameExecutable = std::filesystem::equivalent(*executable, core.executable, error) && !error;
    return sameExecutable && *uid == ::getuid() && arguments->size() == 3 && (*arguments)[1] == "-config" &&
           (*arguments)[2] == core.document.string();
}

ProxyPortSearch::ProxyPortSearch(std::shared_ptr<ProxyPortIterator> iterator,
                                 std::function<std::optional<OwnCore>()> ownCore)
    : iterator_(std::move(iterator)), ownCore_(std::move(ownCore)) {}

void ProxyPortSearch::stopStaleCore(int processIdentifier) const {
    const auto core = ownCore_ ? ownCore_() : std::nullopt;
    if (!core) return;
    // The check and the signal go through the one pidfd, so they concern the same process.
    const auto process = platform::ProcessHandle::open(processIdentifier);
    if (!process || !isApplicationProcess(*process, *core)) return;
    if (const auto sent = process->signal(SIGTERM); !sent) {
        log("Could not stop the stale core " + std::to_string(processIdentifier) + ": " + sent.error().description());
    }
}

bool ProxyPortSearch::isUsed(std::uint16_t port) const {
    const auto sockets = platform::socketsOnPort(port);
    if (!sockets) {
        // Unreadable tables prove nothing free.
        log(sockets.error().description());
        return true;
    }
    for (const auto& socket : *sockets) log(socket.description());
    return !sockets->empty();
}

// Tries as many candidates as there are listed ports, then gives up with nullopt. The iterator is
// not advanced on success, so the next search begins at the port that last worked.
std::optional<std::uint16_t> ProxyPortSearch::findUsablePort() const {
    for (std::size_t tried = 0; tried < ProxyPortIterator::usableLocalPorts.size(); ++tried) {
        const std::uint16_t port = iterator_->currentPort();
        // Nothing waits for the signalled core to leave. If it still holds the port at the test
        // below, the search moves on to the next one.
        if (const auto lookup = lookUpPort(port); lookup.isCoreHolding) stopStaleCore(lookup.processIdentifier);
        if (!isUsed(port)) return port;
        iterator_->advance();
    }
    return std::nullopt;
}

}  // namespace sorvex
