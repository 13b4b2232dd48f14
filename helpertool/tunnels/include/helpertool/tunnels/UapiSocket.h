#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace helpertool::tunnels {

// wireguard-go's control socket for an interface: /var/run/wireguard/<iface>.sock.
std::filesystem::path uapiSocketPath(const std::string& interfaceName);

// Sends one request ("set=1…" or "get=1\n\n") and reads the answer up to its blank line, all
// within the bound. The answer may hold the private key: the caller reads what it needs and
// wipes it (wipeText). Errors never quote the request or the answer.
std::expected<std::string, std::string> uapiExchange(const std::filesystem::path& socket, const std::string& request,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(2));

}  // namespace helpertool::tunnels
