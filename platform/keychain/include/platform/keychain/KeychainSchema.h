/*
 * Fixes at compile time the schema name and the attribute names that keychain items may carry.
 */
#pragma once

#include <array>
#include <string_view>

namespace platform {

// The one item schema of the keychain: every attribute is text.
struct KeychainSchema {
    static constexpr std::string_view name = "com.tavrin.Keychain";

    static constexpr std::string_view securityClass = "class";
    static constexpr std::string_view service = "service";
    static constexpr std::string_view account = "account";
    static constexpr std::string_view accessGroup = "access_group";
    static constexpr std::string_view accessible = "accessible";
    static constexpr std::string_view synchronizable = "synchronizable";
    static constexpr std::string_view reference = "ref";

    // A new name must be listed here too, as the name check and libsecret's schema are both built
    // from this array. Keep the views on string literals: their data() is used as a C string.
    static constexpr std::array<std::string_view, 7> attributes = {
        securityClass, service, account, accessGroup, accessible, synchronizable, reference};
};

}  // namespace platform
