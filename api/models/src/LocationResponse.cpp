/*
 * Holds the groups, countries, regions and forest of one answer as a shared immutable object, and
 * converts it to and from JSON. Decoding reads all four arrays first and goes through create only
 * when none of them failed.
 */
#include "parlon/LocationResponse.h"

#include <utility>

namespace parlon {

std::shared_ptr<const LocationResponse> LocationResponse::create(std::vector<Group> groups,
                                                                 std::vector<Country> countries,
                                                                 std::vector<Region> regions,
                                                                 std::vector<Relation> forest) {
    // make_shared constructs from outside the class, so it needs a constructor it can reach; the
    // Private tag marks calls that come through create.
    return std::make_shared<const LocationResponse>(Private(), std::move(groups), std::move(countries),
                                                    std::move(regions), std::move(forest));
}

LocationResponse::LocationResponse(Private, std::vector<Group> groups, std::vector<Country> countries,
                                   std::vector<Region> regions, std::vector<Relation> forest)
    : groups_(std::move(groups)),
      countries_(std::move(countries)),
      regions_(std::move(regions)),
      forest_(std::move(forest)) {}

std::shared_ptr<const LocationResponse> LocationResponse::decode(const platform::json::DecodingContext& c) {
    auto countries = c.requiredArray<Country>("countries");
    // Three keys differ from their members: categories fills groups, items fills forest and
    // locations fills regions. The encoder has to use the same mapping.
    auto groups = c.requiredArray<Group>("categories");
    auto forest = c.requiredArray<Relation>("items");
    auto regions = c.requiredArray<Region>("locations");
    // Failed reads still return here, so without this check a partly filled object would be built.
    if (c.failed()) return nullptr;
    return create(std::move(groups), std::move(countries), std::move(regions), std::move(forest));
}

void LocationResponse::encode(platform::json::ObjectEncoder& e) const {
    e.field("countries", countries_)
        .field("categories", groups_)
        .field("items", forest_)
        .field("locations", regions_);
}

}  // namespace parlon
