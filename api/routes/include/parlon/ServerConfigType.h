#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace parlon {

// The kinds of server configuration the backend hands out; the raw values are its "fields".
enum class ServerConfigType { udp, tcp, ipsec, wireguard };

inline constexpr std::array<ServerConfigType, 4> kServerConfigTypeAllCases = {
    ServerConfigType::udp, ServerConfigType::tcp, ServerConfigType::ipsec, ServerConfigType::wireguard};

constexpr std::string_view rawValue(ServerConfigType type) {
    switch (type) {
        case ServerConfigType::udp:
            return "udp";
        case ServerConfigType::tcp:
            return "tcp";
        case ServerConfigType::ipsec:
            return "ipsec";
        case ServerConfigType::wireguard:
            return "wg";
    }
    return {};
}

// Exactly one of the raw values, letter case included.
constexpr std::optional<ServerConfigType> fromRaw(std::string_view text) {
    for (const auto type : kServerConfigTypeAllCases) {
        if (rawValue(type) == text) return type;
    }
    return std::nullopt;
}

}  // namespace parlon
