/*
 * Keeps the favourite identifiers as one stored list, which each marking reads, changes and writes
 * back whole, and which each query reads anew.
 */
#include "placora/FavoritesStorage.h"

#include <algorithm>

namespace placora {

void FavoritesStorage::markRegions(bool asFavorite, const std::vector<std::string>& identifiers) {
    // Held from the read to the write, so that of two concurrent markings neither overwrites the
    // other's change.
    std::lock_guard lock(markingMutex_);
    auto favorites = storage_.read().value_or(std::vector<std::string>{});
    if (asFavorite) {
        favorites.insert(favorites.end(), identifiers.begin(), identifiers.end());
    } else if (!favorites.empty()) {
        std::erase_if(favorites, [&](const std::string& favorite) {
            return std::find(identifiers.begin(), identifiers.end(), favorite) != identifiers.end();
        });
    }
    // Also a file written by hand or by an older build reads back as a set.
    std::sort(favorites.begin(), favorites.end());
    // unique drops only neighbouring equals, hence the sort first: marking b, a over a stored a
    // gives a, b.
    favorites.erase(std::unique(favorites.begin(), favorites.end()), favorites.end());
    storage_.write(favorites);
}

bool FavoritesStorage::isFavoriteRegion(const std::string& identifier) {
    const auto favorites = storage_.read().value_or(std::vector<std::string>{});
    return std::find(favorites.begin(), favorites.end(), identifier) != favorites.end();
}

}  // namespace placora
