#pragma once

#include <expected>
#include <string_view>

#include "platform/error/Error.h"
#include "platform/systemvpn/SystemVPNWire.h"

namespace platform::systemvpn {

// What may reach charon. Everything else is refused with "configuration invalid" before a byte
// is sent, so that no client text can add a key, a line or a second value to charon's input.

// An IPv4 or IPv6 literal, or a DNS name of letters, digits, hyphens and dots of 1 to 253 characters.
bool isServerName(std::string_view text);
// 1 to 255 bytes without control characters.
bool isUserName(std::string_view text);
// 1 to 255 bytes.
bool isPassword(std::string_view text);

// A stored configuration the service can build a connection from: a protocol with a valid server
// address, a valid remote identifier when one is given, and a valid local identifier or user name
// when one is given.
std::expected<void, Error> validateConfiguration(const StoredConfiguration& configuration);

// The same, and the start's user name and password.
std::expected<void, Error> validateStart(const StoredConfiguration& configuration, const TunnelCredentials& credentials);

}  // namespace platform::systemvpn
