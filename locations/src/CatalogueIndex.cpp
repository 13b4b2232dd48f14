/*
 * Builds three hash maps over one catalogue in the constructor, then answers each look-up with a
 * pointer into that catalogue, or null for a key it lacks.
 */
#include "CatalogueIndex.h"

namespace placora {
namespace {

template <class Map>
typename Map::mapped_type find(const Map& map, std::string_view key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
}

}  // namespace

CatalogueIndex::CatalogueIndex(const std::shared_ptr<const parlon::LocationResponse>& catalogue) : catalogue_(catalogue) {
    // Without a catalogue the maps stay empty, so each look-up gives null.
    if (!catalogue) return;
    const auto& regions = catalogue->regions();
    identifiers_.reserve(regions.size());
    regionCodes_.reserve(regions.size());
    for (const auto& region : regions) {
        // The key views the region's own string and the value points at the list element, so the
        // loop must go by reference: a copy would leave both dangling.
        identifiers_.try_emplace(region.id, &region);
        regionCodes_.try_emplace(region.region, &region);
    }
    countryCodes_.reserve(catalogue->countries().size());
    for (const auto& country : catalogue->countries()) countryCodes_.try_emplace(country.code, &country);
}

const parlon::Region* CatalogueIndex::byIdentifier(std::string_view identifier) const { return find(identifiers_, identifier); }

const parlon::Region* CatalogueIndex::byRegionCode(std::string_view regionCode) const { return find(regionCodes_, regionCode); }

const parlon::Country* CatalogueIndex::countryByCode(std::string_view countryCode) const {
    return find(countryCodes_, countryCode);
}

}  // namespace placora
