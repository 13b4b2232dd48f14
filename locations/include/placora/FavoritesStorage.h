#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "placora/FavoriteLocationsManagement.h"
#include "tessary/SecuredApplicationSupportStorage.h"

namespace placora {

// The favourite region identifiers in the encrypted file "favorites", one file for the whole
// client. The stored list is kept sorted and without duplicates, a set in all but type; a file
// that is missing or holds nothing is the empty set. Every call reads the storage afresh.
//
// A marking reads, changes and writes the set under one lock, so overlapping markings of one
// instance never lose a change.
class FavoritesStorage : public FavoriteLocationsManagement {
public:
    static constexpr std::string_view kFileName = "favorites";

    FavoritesStorage() = default;

    void markRegions(bool asFavorite, const std::vector<std::string>& identifiers) override;
    bool isFavoriteRegion(const std::string& identifier) override;

private:
    std::mutex markingMutex_;
    tessary::SecuredApplicationSupportStorage<std::vector<std::string>> storage_{std::string(kFileName)};
};

}  // namespace placora
