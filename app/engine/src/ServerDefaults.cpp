#include "tavrin/ServerDefaults.h"

#include "facetta/SettoraAccessors.h"
#include "parlon/DefaultValues.h"
#include "settora/Settora.h"

namespace tavrin {

namespace {

std::string defaultLocation(const parlon::DefaultValues& defaults, const ServerDefaultsSource& source) {
    if (auto identifier = source.identifierForRegion(defaults.location.region)) return std::move(*identifier);
    const auto regions = source.regionIdentifiers();
    if (regions.empty()) return {};
    return regions[source.randomIndex(regions.size())];
}

}  // namespace

void applyServerDefaults(settora::Settora& settings, const parlon::DefaultValues& defaults,
                         const ServerDefaultsSource& source) {
    if (settings.currentLocation().empty()) {
        const auto location = defaultLocation(defaults, source);
        settings.update([&location](settora::Settora& batch) {
            batch.setShouldUseOptimalLocation(true);
            batch.setCurrentLocation(location);
        });
    }
    if (!facetta::connectionProtocol(settings)) {
        const auto protocol = platform::fromRaw<tessary::ConnectionProtocol>(defaults.protocol);
        facetta::setConnectionProtocol(settings, protocol.value_or(tessary::ConnectionProtocol::ipsec));
    }
}

}  // namespace tavrin
