#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace parlon {
struct DefaultValues;
}
namespace settora {
class Settora;
}

namespace tavrin {

// What the user's defaults are resolved against: the locations module's identifier of a region
// code, the identifiers of every region, and a uniform index below a count (never 0).
struct ServerDefaultsSource {
    std::function<std::optional<std::string>(const std::string& regionCode)> identifierForRegion;
    std::function<std::vector<std::string>()> regionIdentifiers;
    std::function<std::size_t(std::size_t count)> randomIndex;
};

// Fills what the user has not chosen yet from the backend's defaults: without a current location,
// the default location's identifier (else a random region's, else the empty text) with the
// optimal location on, in one batch; without a protocol, the default protocol (ipsec when the
// text names none).
void applyServerDefaults(settora::Settora& settings, const parlon::DefaultValues& defaults,
                         const ServerDefaultsSource& source);

}  // namespace tavrin
