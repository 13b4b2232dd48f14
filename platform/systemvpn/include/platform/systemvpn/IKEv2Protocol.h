#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The IKEv2 settings of a system VPN configuration. Shared by pointer, so that a manager holds
// the very object it was handed. It is filled in before it is handed to a manager and not changed
// while a manager holds it: a new configuration is a new object.
//
// A new object holds no addresses, identifiers or credentials, authentication method 0 and
// extended authentication off.
struct IKEv2Protocol {
    static std::shared_ptr<IKEv2Protocol> create() { return std::make_shared<IKEv2Protocol>(); }

    std::optional<std::string> serverAddress;
    std::optional<std::string> remoteIdentifier;
    std::optional<std::string> localIdentifier;
    std::optional<std::string> username;
    // The persistent reference of the keychain item that holds the password, never the password.
    std::optional<std::vector<std::uint8_t>> passwordReference;
    // What the number means is the manager's business; 0 is the default method.
    std::int64_t authenticationMethod = 0;
    bool useExtendedAuthentication = false;
};

}  // namespace platform
