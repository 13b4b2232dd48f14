#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "placora/LocationsForestProvider.h"

namespace facetta {

class LocationRowItem;
class RegionRowItem;

// Turns the location forest into tree items, one per node in the forest's order, nothing sorted.
// A country takes its children as regions only when all of them are regions, a section its
// children as countries only when all of them are countries; other children are dropped.
class LocationsTreeBuilder {
public:
    using Regions = std::vector<std::shared_ptr<const placora::RegionDescription>>;
    using Countries = std::vector<std::shared_ptr<const placora::CountryDescription>>;
    using Sections = std::vector<std::shared_ptr<const placora::SectionDescription>>;

    // Whether a region identifier is a favourite; none reads as false.
    std::function<bool(const std::string&)> regionIsFavoriteHandler;

    std::vector<std::shared_ptr<LocationRowItem>> build(const std::vector<placora::Tree>& relations,
                                                        const Regions& regions, const Countries& countries,
                                                        const Sections& sections) const;
    std::vector<std::shared_ptr<LocationRowItem>> build(const placora::LocationsForest& forest) const;

    // The first rule that applies: a region, a country, a section of that identifier, else a
    // section named by the identifier.
    std::shared_ptr<LocationRowItem> item(const std::string& identifier, const Regions& regions,
                                          const Countries& countries, const Sections& sections) const;
    // None when no region has the identifier. A region whose country is missing gets an empty
    // country name.
    std::shared_ptr<RegionRowItem> regionItem(const std::string& identifier, const Regions& regions,
                                              const Countries& countries) const;
    // The same item from what the look-ups found: the region's country (by its code), and the
    // regions of its "via" and "target" identifiers when it names both; none for what was not found.
    std::shared_ptr<RegionRowItem> regionItem(const placora::RegionDescription& region,
                                              const placora::CountryDescription* country,
                                              const placora::RegionDescription* via,
                                              const placora::RegionDescription* target) const;

private:
    struct Index;

    std::vector<std::shared_ptr<LocationRowItem>> build(const std::vector<placora::Tree>& relations,
                                                        const Index& index) const;
    std::shared_ptr<LocationRowItem> item(const std::string& identifier, const Index& index) const;
    std::shared_ptr<RegionRowItem> regionItem(const std::string& identifier, const Index& index) const;
};

}  // namespace facetta
