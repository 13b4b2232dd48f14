#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/systemvpn/IKEv2Protocol.h"

namespace partola {

// An IKEv2 configuration for the system VPN manager, as the IKEv2 builder turns it into one.
struct VPNConfiguration {
    // The password is not kept with the configuration.
    struct ManualPasswordIKEv2 {
        std::string username;
        std::string address;
    };
    // The password is in the keychain, passed by the item's persistent reference.
    struct PasswordReferenceIKEv2 {
        std::vector<std::uint8_t> reference;
        std::string username;
        std::string address;
    };
    // A configuration built elsewhere, used as it is (the same object).
    struct Custom {
        std::shared_ptr<platform::IKEv2Protocol> configuration;
    };
    using Case = std::variant<ManualPasswordIKEv2, PasswordReferenceIKEv2, Custom>;

    static VPNConfiguration manualPasswordIKEv2(std::string username, std::string address) {
        return {ManualPasswordIKEv2{std::move(username), std::move(address)}};
    }
    static VPNConfiguration passwordReferenceIKEv2(std::vector<std::uint8_t> reference, std::string username,
                                                   std::string address) {
        return {PasswordReferenceIKEv2{std::move(reference), std::move(username), std::move(address)}};
    }
    static VPNConfiguration custom(std::shared_ptr<platform::IKEv2Protocol> configuration) {
        return {Custom{std::move(configuration)}};
    }

    Case value;
};

}  // namespace partola
