/*
 * Turns a forest of identifiers, with separate lists of regions, countries and sections, into the
 * row items of the locations list. The public overloads first hash the lists into an Index, then a
 * recursive build makes one item for each node and attaches the children's items to it. What an
 * identifier stands for is settled by look-up, with regions tried before countries and countries
 * before sections. Gaps in the data do not stop a build: unknown identifiers become plain section
 * rows, and a region without a country is logged and kept.
 */
#include "facetta/LocationsTreeBuilder.h"

#include <QImage>
#include <optional>
#include <unordered_map>

#include "bedrune/Loggable.h"
#include "facetta/CountryRowItem.h"
#include "facetta/DoubleVPNInfo.h"
#include "facetta/RegionRowItem.h"
#include "facetta/SectionRowItem.h"

namespace facetta {
namespace {

struct BuilderLog : bedrune::Loggable<BuilderLog> {
    static constexpr std::string_view kTypeName = "LocationsTreeBuilder";
};

// The first element of each key, as the look-ups by list order want it.
template <class Description, class KeyOf>
std::unordered_map<std::string, const Description*> firstByKey(
    const std::vector<std::shared_ptr<const Description>>& descriptions, KeyOf keyOf) {
    // The values are plain pointers into the given descriptions, so the map must not outlive them.
    // No entry of the list may be null.
    std::unordered_map<std::string, const Description*> map;
    map.reserve(descriptions.size());
    // try_emplace leaves an existing key alone, so of two countries with the same code the earlier
    // one is kept.
    for (const auto& description : descriptions) map.try_emplace(keyOf(*description), description.get());
    return map;
}

template <class Map>
auto find(const Map& map, const std::string& key) -> typename Map::mapped_type {
    // A missing key gives a null pointer, which callers use to move on to the next kind.
    const auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
}

}  // namespace

// Each look-up by identifier or code is one hash probe, so a build is linear in the forest.
struct LocationsTreeBuilder::Index {
    // Borrows from the lists passed in; the callers here make it as a temporary that lasts just
    // for one build or look-up.
    Index(const Regions& regions, const Countries& countries, const Sections& sections)
        : regions(firstByKey(regions, [](const auto& region) { return region.identifier(); })),
          countries(firstByKey(countries, [](const auto& country) { return country.identifier(); })),
          countriesByCode(firstByKey(countries, [](const auto& country) { return country.countryCode(); })),
          sections(firstByKey(sections, [](const auto& section) { return section.identifier(); })) {}

    // Also resolves the via and target identifiers of double VPN regions.
    std::unordered_map<std::string, const placora::RegionDescription*> regions;
    std::unordered_map<std::string, const placora::CountryDescription*> countries;
    // Regions refer to their country by code and not by identifier, hence this second map over the
    // same list.
    std::unordered_map<std::string, const placora::CountryDescription*> countriesByCode;
    std::unordered_map<std::string, const placora::SectionDescription*> sections;
};

std::vector<std::shared_ptr<LocationRowItem>> LocationsTreeBuilder::build(
    const std::vector<placora::Tree>& relations, const Regions& regions, const Countries& countries,
    const Sections& sections) const {
    // One Index serves the whole recursion; hashing the lists again at each level would lose the
    // linear cost.
    return build(relations, Index(regions, countries, sections));
}

std::vector<std::shared_ptr<LocationRowItem>> LocationsTreeBuilder::build(
    const placora::LocationsForest& forest) const {
    return build(forest.relations, forest.regions, forest.countries, forest.sections);
}

std::shared_ptr<LocationRowItem> LocationsTreeBuilder::item(const std::string& identifier,
                                                            const Regions& regions,
                                                            const Countries& countries,
                                                            const Sections& sections) const {
    return item(identifier, Index(regions, countries, sections));
}

std::shared_ptr<RegionRowItem> LocationsTreeBuilder::regionItem(const std::string& identifier,
                                                                const Regions& regions,
                                                                const Countries& countries) const {
    // Sections are left empty because a region look-up never consults them.
    return regionItem(identifier, Index(regions, countries, {}));
}

std::vector<std::shared_ptr<LocationRowItem>> LocationsTreeBuilder::build(
    const std::vector<placora::Tree>& relations, const Index& index) const {
    std::vector<std::shared_ptr<LocationRowItem>> items;
    items.reserve(relations.size());
    for (const auto& node : relations) {
        auto made = item(node.identifier, index);
        // Children are built whatever the node turns out to be, but only countries and sections
        // take them; those of a region node are dropped.
        auto children = build(node.children, index);
        if (const auto country = std::dynamic_pointer_cast<CountryRowItem>(made)) {
            std::vector<std::shared_ptr<RegionRowItem>> regions;
            for (const auto& child : children) {
                auto region = std::dynamic_pointer_cast<RegionRowItem>(child);
                // All or nothing: a country takes its children only if each one is a region. With
                // two regions and one identifier that is not a known region, it ends up with no
                // regions, not two.
                if (!region) {
                    regions.clear();
                    break;
                }
                regions.push_back(std::move(region));
            }
            country->setRegions(std::move(regions));
        } else if (const auto section = std::dynamic_pointer_cast<SectionRowItem>(made)) {
            std::vector<std::shared_ptr<CountryRowItem>> countries;
            for (const auto& child : children) {
                auto country = std::dynamic_pointer_cast<CountryRowItem>(child);
                // The same rule one level up: a single child that is not a country leaves the
                // section without countries.
                if (!country) {
                    countries.clear();
                    break;
                }
                countries.push_back(std::move(country));
            }
            section->setCountries(std::move(countries));
        }
        // Moved last, since the casts above still need the item. Rows keep the order of the
        // relations.
        items.push_back(std::move(made));
    }
    return items;
}

std::shared_ptr<LocationRowItem> LocationsTreeBuilder::item(const std::string& identifier,
                                                            const Index& index) const {
    // The order of the look-ups decides: an identifier listed both as a region and as a country
    // becomes a region row.
    if (auto region = regionItem(identifier, index)) return region;
    if (const auto* country = find(index.countries, identifier)) return CountryRowItem::create(*country);
    // No screen shows a section's logo, so none is loaded.
    if (const auto* section = find(index.sections, identifier))
        return SectionRowItem::create(*section, QImage());
    // An identifier found in none of the lists still gets a section row, so the node keeps its
    // place among its siblings.
    return SectionRowItem::create(identifier, QImage());
}

std::shared_ptr<RegionRowItem> LocationsTreeBuilder::regionItem(const std::string& identifier,
                                                                const Index& index) const {
    const auto* region = find(index.regions, identifier);
    // Null means "not a region" and lets item go on to the countries.
    if (region == nullptr) return nullptr;
    // A region counts as double VPN only when both ends are named; otherwise neither end is looked
    // up.
    const bool doubleVPN = !region->via().empty() && !region->target().empty();
    return regionItem(*region, find(index.countriesByCode, region->countryCode()),
                      doubleVPN ? find(index.regions, region->via()) : nullptr,
                      doubleVPN ? find(index.regions, region->target()) : nullptr);
}

std::shared_ptr<RegionRowItem> LocationsTreeBuilder::regionItem(const placora::RegionDescription& region,
                                                                const placora::CountryDescription* country,
                                                                const placora::RegionDescription* via,
                                                                const placora::RegionDescription* target) const {
    std::optional<DoubleVPNInfo> doubleVPNInfo;
    // The ends may be named and yet be missing from the index, in which case the region becomes an
    // ordinary row without double VPN details. With via in SE and target in CH, the codes are
    // stored as SE, then CH.
    if (!region.via().empty() && !region.target().empty() && via != nullptr && target != nullptr) {
        doubleVPNInfo = DoubleVPNInfo{{via->countryCode(), target->countryCode()}, target->identifier()};
    }
    // Without a handler no region is a favorite.
    const bool isFavorite = regionIsFavoriteHandler ? regionIsFavoriteHandler(region.identifier()) : false;
    std::string countryName;
    if (country != nullptr) {
        countryName = country->name();
    } else {
        // The row is still made, with an empty country name; the log line is the only trace of the
        // gap.
        BuilderLog::log("Region " + region.identifier() + " has no country " + region.countryCode() +
                        "; it is shown without a country name");
    }
    return RegionRowItem::create(region, isFavorite, std::move(countryName), doubleVPNInfo);
}

}  // namespace facetta
