#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tessary/ConnectionProtocol.h"

namespace testbed {
class NetworkBed;
}
namespace tavrin {
class ConnectionCommunicatior;
}
namespace helper {
class HelperCommunicator;
}

// The program's engine over the network test bed, built as the program builds it and signed in on
// the fake backend, whose server lists name the bed's servers for every region; the device's
// WireGuard key is the one the bed's peer knows. It lives in a home, keyring and main bundle of its
// own, and talks to the helper program at `helperSocket`. One per process.
class BedEngine {
public:
    static std::expected<std::unique_ptr<BedEngine>, std::string> start(
        const testbed::NetworkBed& bed, const std::filesystem::path& helperSocket);
    // Disconnects, ends the user's modules, then the keyring.
    ~BedEngine();

    // Stored as the preferences store it; the communicator hears of it.
    void chooseProtocol(tessary::ConnectionProtocol protocol);
    std::shared_ptr<tavrin::ConnectionCommunicatior> communicator() const;
    // The engine's own helper client, which hears its tunnels' log lines.
    std::shared_ptr<helper::HelperCommunicator> helperClient() const;

private:
    struct Parts;
    explicit BedEngine(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};
