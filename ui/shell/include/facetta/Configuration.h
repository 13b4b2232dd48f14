#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/RawValueEnumeration.h"

namespace facetta {

class ConfigurationObserver {
public:
    virtual ~ConfigurationObserver() = default;
    virtual void configurationDidChange() = 0;
};

// The optional features switched on for this build. The program sets them once, in its launch
// step, which comes after its status item and first screens are built; so whatever shows a
// feature (the drawer's privacy tab, the status menu's kill-switch entry) reads the list when
// built and follows every later change as an observer. Main thread only, but for reads.
class Configuration {
public:
    enum class Features { killswitch, antitracking, openVPNPureWeb };

    Configuration() = delete;

    // Empty until `setup`.
    static std::vector<Features> features();
    // Replaces the list, in the order given, then tells every observer.
    static void setup(std::vector<Features> features);
    // Held weakly, told after every `setup` until it is gone.
    static void addObserver(const std::shared_ptr<ConfigurationObserver>& observer);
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
