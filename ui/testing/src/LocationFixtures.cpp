/*
 * Builds the shared locations catalogue in two shapes, the response a provider hands out and the
 * forest made from it. Both come from the same three lists of regions, countries and relations, so
 * their identifiers agree; a change to one list has to be matched in the others.
 */
#include "facetta_testing/LocationFixtures.h"

#include <string>
#include <utility>
#include <vector>

#include "placora/LocationDescriptions.h"

namespace facetta_testing {
namespace {

parlon::Region region(std::string_view id, std::string name, std::string code, std::string countryCode,
                      std::string_view via = {}, std::string_view target = {}) {
    // Copied before the name is moved from below; the single phrase is the name itself, such as
    // "Paris" for Paris.
    auto phrases = std::vector<std::string>{name};
    return parlon::Region{.name = std::move(name),
                          .region = std::move(code),
                          .countryCode = std::move(countryCode),
                          .id = std::string(id),
                          .phrases = std::move(phrases),
                          .type = 0,
                          .via = std::string(via),
                          .target = std::string(target)};
}

parlon::Country country(std::string_view id, std::string name, std::string code) {
    auto phrases = std::vector<std::string>{name};
    return parlon::Country{.name = std::move(name),
                           .code = std::move(code),
                           .id = std::string(id),
                           .phrases = std::move(phrases)};
}

// Regions take the default and have no items; countries list their regions.
parlon::Relation node(std::string_view id, parlon::NodeType type, std::vector<parlon::Relation> items = {}) {
    return parlon::Relation{.type = type, .id = std::string(id), .items = std::move(items)};
}

using F = LocationFixtures;

// Eight regions, of which relations() places seven: Atlantis is left out there, and no country has
// its code "XX".
std::vector<parlon::Region> regions() {
    return {region(F::paris, "Paris", "fr-par", "FR"),
            region(F::lyon, "Lyon", "fr-lyo", "FR"),
            region(F::berlin, "Berlin", "de-ber", "DE"),
            region(F::madrid, "Madrid", "es-mad", "ES"),
            region(F::doubleFRDE, "Double FR-DE", "a1-frde", "A1", F::paris, F::berlin),
            region(F::doubleX, "Double X", "a1-x", "A1", F::paris, F::atlantis),
            region(F::doubleE, "Double E", "a1-e", "A1", F::paris, ""),
            region(F::atlantis, "Atlantis", "xx-atl", "XX")};
}

std::vector<parlon::Country> countries() {
    // The blank and the tab around "France" are part of the data and are passed on unchanged.
    return {country(F::france, " France\t", "FR"), country(F::germany, "Germany", "DE"),
            country(F::spain, "Spain", "ES"), country(F::doubleVPN, "Double VPN", "A1")};
}

std::vector<parlon::Relation> relations() {
    using T = parlon::NodeType;
    return {node(F::france, T::country, {node(F::paris, T::region), node(F::lyon, T::region)}),
            node(F::germany, T::country, {node(F::berlin, T::region)}),
            node(F::spain, T::country, {node(F::madrid, T::region)}),
            node(F::doubleVPN, T::country,
                 {node(F::doubleFRDE, T::region), node(F::doubleX, T::region), node(F::doubleE, T::region)})};
}

// Recurses through the items and keeps only identifiers, not node types: France becomes a node
// with two childless children, Paris and Lyon.
placora::Tree tree(const parlon::Relation& relation) {
    std::vector<placora::Tree> children;
    for (const auto& item : relation.items) children.push_back(tree(item));
    return placora::Tree::node(relation.id, std::move(children));
}

}  // namespace

std::shared_ptr<const parlon::LocationResponse> LocationFixtures::catalogue() {
    return parlon::LocationResponse::create({}, countries(), regions(), relations());
}

// Holds four trees with seven regions below them, but describes all eight regions, so Atlantis can
// be looked up without being listed. Each call builds a new forest, so a test may change its own.
placora::LocationsForest LocationFixtures::forest() {
    placora::LocationsForest forest;
    for (const auto& relation : relations()) forest.relations.push_back(tree(relation));
    for (const auto& country : countries()) forest.countries.push_back(placora::describe(country));
    for (const auto& region : regions()) forest.regions.push_back(placora::describe(region));
    return forest;
}

}  // namespace facetta_testing
