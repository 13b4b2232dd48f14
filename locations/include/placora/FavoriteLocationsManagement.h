#pragma once

#include <string>
#include <vector>

namespace placora {

// Marks and tests favourite regions by their identifiers.
class FavoriteLocationsManagement {
public:
    virtual ~FavoriteLocationsManagement() = default;

    virtual void markRegions(bool asFavorite, const std::vector<std::string>& identifiers) = 0;
    virtual bool isFavoriteRegion(const std::string& identifier) = 0;
};

}  // namespace placora
