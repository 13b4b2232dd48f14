/*
 * Builds the synthetic location catalogue in nested loops over groups, countries and regions. Each
 * pass appends a flat record and a matching forest node that refers to it by the same identifier
 * string, so lists and tree must be filled from the same values. Nothing is random or kept between
 * calls: equal shapes give equal contents, in a newly built response each time.
 */
#include "LocationCatalogue.h"

#include <array>
#include <string>
#include <string_view>

namespace tavrin_bench {
namespace {

// Codes with a flag in the interface library's bundle, one per generated country.
constexpr std::array<std::string_view, kCatalogueGroups* kCatalogueCountriesPerGroup> kCountryCodes = {
    "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AO", "AQ", "AR", "AS", "AT", "AU", "AW", "AX", "AZ", "BA",
    "BB", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM", "BN", "BO", "BQ", "BR", "BS", "BT", "BV",
    "BW", "BY", "BZ", "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK", "CL", "CM", "CN", "CO", "CR", "CU",
    "CV", "CW", "CX", "CY", "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ", "EC", "EE", "EG", "EH", "ER", "ES",
    "ET", "FI", "FJ", "FK", "FM", "FO", "FR", "GA", "GB", "GD", "GE", "GF", "GG", "GH", "GI", "GL", "GM",
    "GN", "GP", "GQ", "GR", "GS", "GT", "GU", "GW", "GY", "HK", "HM", "HN", "HR", "HT", "HU"};

}  // namespace

// The shape changes only the forest; the groups, countries and regions handed over are the same
// for both shapes.
std::shared_ptr<const parlon::LocationResponse> generatedCatalogue(CatalogueForest shape) {
    std::vector<parlon::Group> groups;
    std::vector<parlon::Country> countries;
    std::vector<parlon::Region> regions;
    std::vector<parlon::Relation> forest;
    const std::string throughFirst = std::string(kCountryCodes[0]) + "-0";
    for (int group = 0; group < kCatalogueGroups; ++group) {
        const std::string groupId = "g" + std::to_string(group);
        groups.push_back({.name = "Group " + std::to_string(group),
                          .logo = "logo" + std::to_string(group) + ".png",
                          .id = groupId,
                          .phrases = {"section"}});
        parlon::Relation groupNode{parlon::NodeType::category, groupId, {}};
        for (int country = 0; country < kCatalogueCountriesPerGroup; ++country) {
            // The flat index runs from 0 to 99, so each country takes its own code: group 1,
            // country 0 reads entry 20, "BF".
            const std::string code(
                kCountryCodes[static_cast<std::size_t>(group * kCatalogueCountriesPerGroup + country)]);
            const std::string countryId = groupId + "." + code;
            countries.push_back(
                {.name = "Country " + code, .code = code, .id = countryId, .phrases = {code, "land"}});
            parlon::Relation countryNode{parlon::NodeType::country, countryId, {}};
            for (int region = 0; region < kCatalogueRegionsPerCountry; ++region) {
                const std::string regionCode = code + "-" + std::to_string(region);
                // Identifiers nest by dots while region codes use a dash: region 7 of "BF" is
                // "g1.BF.7" with code "BF-7". The interface benchmark names "g0.AD.0" literally,
                // so this format must stay in step with it.
                const std::string regionId = countryId + "." + std::to_string(region);
                // Among the phrases only the region code holds digits, which the interface
                // benchmark's search for "7" relies on. Regions 0, 10, 20, 30 and 40 of each
                // country go through "AD-0".
                regions.push_back({.name = "City " + regionCode,
                                   .region = regionCode,
                                   .countryCode = code,
                                   .id = regionId,
                                   .phrases = {"city", regionCode},
                                   .type = region % 3,
                                   .via = region % 10 == 0 ? throughFirst : "",
                                   .target = ""});
                countryNode.items.push_back({parlon::NodeType::region, regionId, {}});
            }
            if (shape == CatalogueForest::countriesAtTop) {
                // The group's node stays childless here and is dropped at the end of its pass.
                forest.push_back(std::move(countryNode));
            } else {
                groupNode.items.push_back(std::move(countryNode));
            }
        }
        // Added only after the country loop, since the node is moved away with its children.
        if (shape == CatalogueForest::grouped) forest.push_back(std::move(groupNode));
    }
    return parlon::LocationResponse::create(std::move(groups), std::move(countries), std::move(regions),
                                            std::move(forest));
}

}  // namespace tavrin_bench
