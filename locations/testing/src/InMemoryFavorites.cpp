/*
 * Applies each marking to a set and records it under the same lock, so the record's order is the
 * order in which the markings took effect.
 */
#include "placora_testing/InMemoryFavorites.h"

namespace placora::testing {

void InMemoryFavorites::markRegions(bool asFavorite, const std::vector<std::string>& identifiers) {
    std::lock_guard lock(mutex_);
    for (const auto& identifier : identifiers) {
        if (asFavorite) {
            favorites_.insert(identifier);
        } else {
            favorites_.erase(identifier);
        }
    }
    // Recorded even when it changed nothing, such as marking a favourite again.
    markings_.push_back({asFavorite, identifiers});
}

bool InMemoryFavorites::isFavoriteRegion(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    return favorites_.contains(identifier);
}

std::set<std::string> InMemoryFavorites::favorites() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, which later markings do not alter.
    return favorites_;
}

std::vector<InMemoryFavorites::Marking> InMemoryFavorites::markings() const {
    std::lock_guard lock(mutex_);
    return markings_;
}

}  // namespace placora::testing
