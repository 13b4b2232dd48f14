/*
 * Keeps the process-wide list of enabled features and tells registered observers when setup()
 * replaces it. Queries read the same guarded list.
 */
#include "facetta/Configuration.h"

#include <algorithm>

#include "bedrune/WeakSet.h"
#include "platform/base/Guarded.h"

namespace facetta {
namespace {

// A function-local static is built on first use, so callers do not depend on the initialization
// order between source files.
platform::Guarded<std::vector<Configuration::Features>>& storedFeatures() {
    static platform::Guarded<std::vector<Configuration::Features>> features;
    return features;
}

bedrune::WeakSet<ConfigurationObserver>& observers() {
    static bedrune::WeakSet<ConfigurationObserver> observers;
    return observers;
}

}  // namespace

std::vector<Configuration::Features> Configuration::features() { return storedFeatures().get(); }

// Replaces the whole list rather than merging. It is stored before the observers are told, so an
// observer that asks isOn() in its callback sees the new list.
void Configuration::setup(std::vector<Features> features) {
    storedFeatures().set(std::move(features));
    for (const auto& observer : observers().allObjects()) observer->configurationDidChange();
}

// Observers are held weakly, so the caller must keep its own reference.
void Configuration::addObserver(const std::shared_ptr<ConfigurationObserver>& observer) {
    observers().insert(observer);
}

// Looks inside the guarded list without copying it; a duplicate entry changes nothing.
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
    // Reached just for a value outside the enumerators.
    return "killswitch";
}

}  // namespace facetta
