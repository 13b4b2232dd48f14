#pragma once

#include <memory>
#include <vector>

#include "placora/LocationDescriptions.h"
#include "placora/Tree.h"

namespace placora {

// The whole catalogue at once, as the locations list builds its outline from it.
struct LocationsForest {
    std::vector<Tree> relations;
    std::vector<std::shared_ptr<const SectionDescription>> sections;
    std::vector<std::shared_ptr<const CountryDescription>> countries;
    std::vector<std::shared_ptr<const RegionDescription>> regions;
};

class LocationsForestProvider {
public:
    virtual ~LocationsForestProvider() = default;

    // Never fails: a catalogue that cannot be had gives four empty lists.
    virtual LocationsForest provideData() = 0;
};

}  // namespace placora
