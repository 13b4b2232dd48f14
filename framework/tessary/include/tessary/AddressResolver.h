#pragma once

#include <optional>
#include <string>

namespace tessary {

class AddressResolver {
public:
    // The address text of a host name: an IP address as it is, else the first IPv4 address the
    // resolver gives, else its first IPv6 address; none when it does not resolve. Blocks on the
    // system resolver, so it is called off the main thread.
    static std::optional<std::string> resolve(const std::string& domain);
};

}  // namespace tessary
