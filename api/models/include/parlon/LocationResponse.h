#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "parlon/Country.h"
#include "parlon/Group.h"
#include "parlon/Region.h"
#include "parlon/Relation.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The whole location catalogue: sections, countries and regions, tied together only by the
// identifiers in the forest. Never changes once made, so one instance is shared by every
// holder. Nothing is tolerated: one faulty record or node anywhere fails the catalogue.
class LocationResponse {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "LocationResponse";

    static std::shared_ptr<const LocationResponse> create(std::vector<Group> groups,
                                                          std::vector<Country> countries,
                                                          std::vector<Region> regions,
                                                          std::vector<Relation> forest);
    LocationResponse(Private, std::vector<Group> groups, std::vector<Country> countries,
                     std::vector<Region> regions, std::vector<Relation> forest);

    const std::vector<Group>& groups() const { return groups_; }
    const std::vector<Country>& countries() const { return countries_; }
    const std::vector<Region>& regions() const { return regions_; }
    const std::vector<Relation>& forest() const { return forest_; }

    // Both go in the coding-key order "countries", "categories", "items", "locations".
    static std::shared_ptr<const LocationResponse> decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;

private:
    const std::vector<Group> groups_;
    const std::vector<Country> countries_;
    const std::vector<Region> regions_;
    const std::vector<Relation> forest_;
};

}  // namespace parlon
