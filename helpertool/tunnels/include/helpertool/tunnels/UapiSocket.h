#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace helpertool::tunnels {

// wireguard-go's control socket for an interface: /var/run/wireguard/<iface>.sock.
std::filesystem::path uapiSocketPath(const std::string& interfaceName);

enum class UapiWait { listening, ended, timedOut };

// Waits (bounded) until a program listens on the control socket, trying a connect every 10 ms.
// The socket's file appears a moment before wireguard-go listens on it (bind, then listen), and a
// connect in between is refused: the file alone says nothing. `ended` tells when the program
// that should listen has ended, so that the wait stops at once.
UapiWait awaitUapiListener(const std::filesystem::path& socket, std::chrono::milliseconds bound,
                           const std::function<bool()>& ended);

// Sends one request ("set=1…" or "get=1\n\n") and reads the answer up to its blank line, all
// within the bound. The answer may hold the private key: the caller reads what it needs and
// wipes it (wipeText). Errors never quote the request or the answer.
std::expected<std::string, std::string> uapiExchange(const std::filesystem::path& socket, const std::string& request,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(2));

}  // namespace helpertool::tunnels
