#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "placora/FavoriteLocationsManagement.h"

namespace placora::testing {

// Favourites kept in memory, safe from any thread; the markings are recorded in their order.
class InMemoryFavorites : public FavoriteLocationsManagement {
public:
    struct Marking {
        bool asFavorite;
        std::vector<std::string> identifiers;
        friend bool operator==(const Marking&, const Marking&) = default;
    };

    void markRegions(bool asFavorite, const std::vector<std::string>& identifiers) override;
    bool isFavoriteRegion(const std::string& identifier) override;

    std::set<std::string> favorites() const;
    std::vector<Marking> markings() const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> favorites_;
    std::vector<Marking> markings_;
};

}  // namespace placora::testing
