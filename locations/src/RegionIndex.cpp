/*
 * Indexes one catalogue's regions by identifier and by region code when constructed, and answers
 * look-ups with a pointer to the region, or null for an unknown key.
 */
#include "RegionIndex.h"

namespace placora {
namespace {

template <class Map>
const parlon::Region* find(const Map& map, std::string_view key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
}

}  // namespace

RegionIndex::RegionIndex(const std::shared_ptr<const parlon::LocationResponse>& catalogue) : catalogue_(catalogue) {
    // A null catalogue leaves both maps empty.
    if (!catalogue) return;
    const auto& regions = catalogue->regions();
    identifiers_.reserve(regions.size());
    regionCodes_.reserve(regions.size());
    for (const auto& region : regions) {
        identifiers_.try_emplace(region.id, &region);
        // An existing key is left alone: if two regions share a code, it leads to the one listed
        // first.
        regionCodes_.try_emplace(region.region, &region);
    }
}

const parlon::Region* RegionIndex::byIdentifier(std::string_view identifier) const { return find(identifiers_, identifier); }

const parlon::Region* RegionIndex::byRegionCode(std::string_view regionCode) const { return find(regionCodes_, regionCode); }

}  // namespace placora
