/*
 * Converts a server record to and from its JSON object, and to readable text. decode() and
 * encode() use the same key names, so a key renamed in one must be renamed in the other. The
 * encoded object carries the password and the configuration, unlike the text.
 */
#include "partola/VPNServerInfo.h"

#include "platform/describe/Describe.h"

namespace partola {

VPNServerInfo VPNServerInfo::decode(const platform::json::DecodingContext& c) {
    // Every member is named here, so a default from the declaration, such as port 0, does not
    // stand in for a key the document lacks. Designated initialisers must keep the order of
    // declaration.
    return VPNServerInfo{
        .username = c.required<std::string>("username"),
        .password = c.required<std::string>("password"),
        .addresses = c.optionalArray<std::string>("addresses"),
        .config = c.optional<std::string>("config"),
        .dns = c.optionalArray<std::string>("dns"),
        .dnsGuard = c.optionalArray<std::string>("dnsGuard"),
        .ipv4 = c.optional<std::string>("ipv4"),
        .endpoint = c.optional<std::string>("endpoint"),
        .publicKey = c.optional<std::string>("publicKey"),
        .address = c.optional<std::string>("address"),
        .port = c.required<std::int64_t>("port"),
    };
}

void VPNServerInfo::encode(platform::json::ObjectEncoder& e) const {
    e.field("username", username)
        .field("password", password)
        .field("addresses", addresses)
        .field("config", config)
        .field("dns", dns)
        .field("dnsGuard", dnsGuard)
        .field("ipv4", ipv4)
        .field("endpoint", endpoint)
        .field("publicKey", publicKey)
        .field("address", address)
        .field("port", port);
}

// The members are listed by hand: a new one does not show until it is added here, whereas the
// defaulted comparison picks it up by itself.
std::string VPNServerInfo::description() const {
    return "VPNServerInfo(username: " + platform::debugDescribe(username) +
           ", addresses: " + platform::debugOptional(addresses) + ", dns: " + platform::debugOptional(dns) +
           ", dnsGuard: " + platform::debugOptional(dnsGuard) + ", ipv4: " + platform::debugOptional(ipv4) +
           ", endpoint: " + platform::debugOptional(endpoint) + ", publicKey: " + platform::debugOptional(publicKey) +
           ", address: " + platform::debugOptional(address) + ", port: " + platform::describe(port) + ")";
}

}  // namespace partola
