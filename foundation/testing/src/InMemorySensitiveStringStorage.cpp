/*
 * Keeps strings by key in a map, with each call taking the one mutex that guards it.
 */
#include "bedrune_testing/InMemorySensitiveStringStorage.h"

namespace bedrune {

std::shared_ptr<InMemorySensitiveStringStorage> InMemorySensitiveStringStorage::create(
    std::map<std::string, std::string> entries) {
    return std::make_shared<InMemorySensitiveStringStorage>(Private{}, std::move(entries));
}

std::optional<std::string> InMemorySensitiveStringStorage::text(const std::string& key) {
    std::lock_guard lock(mutex_);
    // find() leaves the map as it is, where operator[] would add an empty entry for an unknown
    // key.
    auto entry = entries_.find(key);
    if (entry == entries_.end()) return std::nullopt;
    return entry->second;
}

void InMemorySensitiveStringStorage::setText(const std::string& key,
                                             const std::optional<std::string>& value) {
    std::lock_guard lock(mutex_);
    // No value removes the entry, and does nothing if there is none. An empty string is a value
    // and stays stored.
    if (value) {
        entries_[key] = *value;
    } else {
        entries_.erase(key);
    }
}

std::map<std::string, std::string> InMemorySensitiveStringStorage::entries() const {
    std::lock_guard lock(mutex_);
    // A copy, so the caller can go through it without the lock while others store.
    return entries_;
}

}  // namespace bedrune
