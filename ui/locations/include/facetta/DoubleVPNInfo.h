#pragma once

#include <string>

namespace facetta {

// A double-VPN region: the country codes it goes through and comes out at, and its target region.
struct DoubleVPNInfo {
    struct CountryCodes {
        std::string via;
        std::string target;
        friend bool operator==(const CountryCodes&, const CountryCodes&) = default;
    };

    CountryCodes countryCodes;
    std::string targetIdentifier;

    friend bool operator==(const DoubleVPNInfo&, const DoubleVPNInfo&) = default;
};

}  // namespace facetta
