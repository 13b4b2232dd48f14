/*
 * Builds the forest in one pass over a single catalogue read, so its relations and descriptions
 * agree with each other even if a reload comes in meanwhile.
 */
#include "placora/ProvidedLocationsForest.h"

#include <utility>

namespace placora {

namespace {

// The forest's nesting is bounded when it is decoded, so the recursion is too.
Tree forestNode(const parlon::Relation& relation) {
    // A relation eu with items de and fr becomes a node eu with two childless nodes, in that
    // order.
    std::vector<Tree> children;
    children.reserve(relation.items.size());
    for (const auto& item : relation.items) children.push_back(forestNode(item));
    return Tree::node(relation.id, std::move(children));
}

}  // namespace

ProvidedLocationsForest::ProvidedLocationsForest(std::shared_ptr<LocationsProvider> provider)
    : provider_(std::move(provider)) {}

LocationsForest ProvidedLocationsForest::provideData() {
    const auto catalogue = provider_->fetchLocationsCategories();
    // A failed read and a null catalogue both give an empty forest; the describe functions below
    // need a catalogue.
    if (!catalogue || *catalogue == nullptr) return {};
    LocationsForest forest;
    forest.relations.reserve((*catalogue)->forest().size());
    for (const auto& relation : (*catalogue)->forest()) forest.relations.push_back(forestNode(relation));
    forest.sections = describeSections(*catalogue);
    forest.countries = describeCountries(*catalogue);
    forest.regions = describeRegions(*catalogue);
    return forest;
}

}  // namespace placora
