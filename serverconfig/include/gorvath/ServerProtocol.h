#pragma once

#include <string>
#include <variant>

namespace gorvath {

// What a server request asks for: a WireGuard session for the client's public key, or a server
// of the configurations file for one of the other three protocols.
struct WireGuardProtocol {
    std::string publicKey;
};
struct UDPProtocol {};
struct TCPProtocol {};
struct IPSecProtocol {};

using ServerProtocol = std::variant<WireGuardProtocol, UDPProtocol, TCPProtocol, IPSecProtocol>;

}  // namespace gorvath
