/*
 * Checks stored configurations and tunnel credentials before they reach charon. The single-value
 * tests are combined by validateConfiguration, and validateStart adds the credentials on top of
 * it. The first value that fails ends the check, and the error names the field without repeating
 * its content.
 */
#include "platform/systemvpn/service/ServiceValidation.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

#include "platform/base/ControlCharacters.h"
#include "platform/systemvpn/SystemVPNError.h"

namespace platform::systemvpn {

namespace {

bool isAddressLiteral(std::string_view text) {
    // inet_pton needs a terminated string, which a view does not promise; 16 bytes hold an IPv6
    // address, the larger of the two.
    const std::string copy(text);
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, copy.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, copy.c_str(), buffer) == 1;
}

std::unexpected<Error> invalid(std::string what) {
    return std::unexpected(systemVPNError(SystemVPNErrorCode::configurationInvalid, "The " + what + " is not valid"));
}

}  // namespace

bool isServerName(std::string_view text) {
    if (text.empty() || text.find('\0') != std::string_view::npos) return false;
    if (isAddressLiteral(text)) return true;
    return text.size() <= 253 && std::ranges::all_of(text, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
           });
}

bool isUserName(std::string_view text) {
    // The limit counts bytes, so a UTF-8 "ü" takes two of the 255.
    return !text.empty() && text.size() <= 255 && !hasControlCharacter(text);
}

bool isPassword(std::string_view text) { return !text.empty() && text.size() <= 255; }

std::expected<void, Error> validateConfiguration(const StoredConfiguration& configuration) {
    if (!configuration.protocol) return invalid("configuration");
    const auto& protocol = *configuration.protocol;
    if (!protocol.serverAddress || !isServerName(*protocol.serverAddress)) return invalid("server address");
    // An absent optional field passes; one that is present but empty fails.
    if (protocol.remoteIdentifier && !isServerName(*protocol.remoteIdentifier)) return invalid("remote identifier");
    if (protocol.localIdentifier && !isUserName(*protocol.localIdentifier)) return invalid("local identifier");
    if (protocol.username && !isUserName(*protocol.username)) return invalid("user name");
    return {};
}

std::expected<void, Error> validateStart(const StoredConfiguration& configuration, const TunnelCredentials& credentials) {
    if (auto valid = validateConfiguration(configuration); !valid) return valid;
    if (!isUserName(credentials.username)) return invalid("user name");
    if (!isPassword(credentials.password)) return invalid("password");
    return {};
}

}  // namespace platform::systemvpn
