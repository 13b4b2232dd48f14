#include "placora/ProvidedLocationsForest.h"

#include <utility>

namespace placora {

namespace {

// The forest's nesting is bounded when it is decoded, so the recursion is too.
Tree forestNode(const parlon::Relation& relation) {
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
    if (!catalogue || *catalogue == nullptr) return {};
    const auto& response = **catalogue;
    LocationsForest forest;
    forest.relations.reserve(response.forest().size());
    for (const auto& relation : response.forest()) forest.relations.push_back(forestNode(relation));
    for (const auto& group : response.groups()) forest.sections.push_back(describe(group));
    for (const auto& country : response.countries()) forest.countries.push_back(describe(country));
    for (const auto& region : response.regions()) forest.regions.push_back(describe(region));
    return forest;
}

}  // namespace placora
