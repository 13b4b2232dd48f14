#pragma once

#include <string>

namespace skyvet {

// Why a network record could not be had.
enum class WLANError {
    emptyIdentifier,  // neither a BSSID nor an SSID is known
    noInterface,      // the computer has no Wi-Fi interface
    noCacheResults,   // never raised
};

std::string description(WLANError error);

}  // namespace skyvet
