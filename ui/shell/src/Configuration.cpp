#include "facetta/Configuration.h"

#include <algorithm>

#include "platform/base/Guarded.h"

namespace facetta {
namespace {

platform::Guarded<std::vector<Configuration::Features>>& storedFeatures() {
    static platform::Guarded<std::vector<Configuration::Features>> features;
    return features;
}

}  // namespace

std::vector<Configuration::Features> Configuration::features() { return storedFeatures().get(); }

void Configuration::setup(std::vector<Features> features) { storedFeatures().set(std::move(features)); }

bool Configuration::isOn(Features feature) {
    return storedFeatures().with(
        [feature](const auto& features) { return std::ranges::count(features, feature) > 0; });
}

std::string_view rawValue(Configuration::Features feature) {
    switch (feature) {
        case Configuration::Features::killswitch:
            return "killswitch";
        case Configuration::Features::antitracking:
            return "antitracking";
        case Configuration::Features::openVPNPureWeb:
            return "openVPNPureWeb";
    }
    return "killswitch";
}

}  // namespace facetta
