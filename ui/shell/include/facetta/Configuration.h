#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// The optional features switched on for this build; the program sets them once at start.
class Configuration {
public:
    enum class Features { killswitch, antitracking, openVPNPureWeb };

    Configuration() = delete;

    // Empty until `setup`.
    static std::vector<Features> features();
    // Replaces the list, in the order given.
    static void setup(std::vector<Features> features);
    // Whether the list holds the feature; order and repetition do not matter.
    static bool isOn(Features feature);
};

std::string_view rawValue(Configuration::Features feature);

}  // namespace facetta

template <>
struct platform::RawValues<facetta::Configuration::Features> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "Configuration.Features";
    static constexpr std::array allCases{facetta::Configuration::Features::killswitch,
                                         facetta::Configuration::Features::antitracking,
                                         facetta::Configuration::Features::openVPNPureWeb};
};
