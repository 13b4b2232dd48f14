/*
 * Keeps one process-wide set of settings behind a guard and hands out copies of it. Both ways in
 * end in replace, which swaps the whole set, and Links builds its addresses from a copy taken
 * here. Values must be stored before anyone asks for a link, since an empty endpoint forms none.
 */
#include "facetta/Environment.h"

#include "bedrune/Loggable.h"
#include "facetta/Links.h"
#include "platform/base/Guarded.h"

namespace facetta {
namespace {

struct EnvironmentLog : bedrune::Loggable<EnvironmentLog> {
    static constexpr std::string_view kTypeName = "Environment";
};

// A function-local static is built on first use, so code running during static initialisation can
// already call it.
platform::Guarded<Environment::Values>& stored() {
    static platform::Guarded<Environment::Values> values;
    return values;
}

}  // namespace

void Environment::configure(std::string siteEndpoint, std::string onboardingLink,
                            std::string serviceIdentifier, std::string groupBundleIdentifier,
                            bool shouldUseSupportLinks) {
    replace(Values{std::move(siteEndpoint), std::move(onboardingLink), std::move(serviceIdentifier),
                   std::move(groupBundleIdentifier), shouldUseSupportLinks});
    // This check has to follow the store, because Links reads the values back from here.
    if (!Links::privacyPolicy()) {
        EnvironmentLog::log("The site endpoint forms no https address: the web links are none");
    }
}

void Environment::replace(Values values) { stored().set(std::move(values)); }

// Takes all fields from the same set; separate getter calls may straddle a replace.
Environment::Values Environment::values() { return stored().get(); }
std::string Environment::siteEndpoint() {
    return stored().with([](const Values& v) { return v.siteEndpoint; });
}
std::string Environment::onboardingLink() {
    return stored().with([](const Values& v) { return v.onboardingLink; });
}
std::string Environment::serviceIdentifier() {
    return stored().with([](const Values& v) { return v.serviceIdentifier; });
}
std::string Environment::groupBundleIdentifier() {
    return stored().with([](const Values& v) { return v.groupBundleIdentifier; });
}
bool Environment::shouldUseSupportLinks() {
    return stored().with([](const Values& v) { return v.shouldUseSupportLinks; });
}

}  // namespace facetta
