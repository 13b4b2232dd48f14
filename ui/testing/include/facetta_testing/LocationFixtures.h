#pragma once

#include <memory>
#include <string_view>

#include "parlon/LocationResponse.h"
#include "placora/LocationsForestProvider.h"

namespace facetta_testing {

// The catalogue the locations tests share. Countries, as the forest lists them:
//   " France\t" (FR): Paris, Lyon     "Germany" (DE): Berlin     "Spain" (ES): Madrid
//   "Double VPN" (A1): "Double FR-DE" (through Paris, out at Berlin), "Double X" (out at
//   Atlantis, a region of no country, which no forest node lists), "Double E" (no target).
struct LocationFixtures {
    // Region identifiers.
    static constexpr std::string_view paris = "r.paris";
    static constexpr std::string_view lyon = "r.lyon";
    static constexpr std::string_view berlin = "r.berlin";
    static constexpr std::string_view madrid = "r.madrid";
    static constexpr std::string_view doubleFRDE = "r.double-fr-de";
    static constexpr std::string_view doubleX = "r.double-x";
    static constexpr std::string_view doubleE = "r.double-e";
    static constexpr std::string_view atlantis = "r.atlantis";
    // Country identifiers.
    static constexpr std::string_view france = "c.fr";
    static constexpr std::string_view germany = "c.de";
    static constexpr std::string_view spain = "c.es";
    static constexpr std::string_view doubleVPN = "c.a1";

    static std::shared_ptr<const parlon::LocationResponse> catalogue();
    static placora::LocationsForest forest();
};

}  // namespace facetta_testing
