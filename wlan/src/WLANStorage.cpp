/*
 * Keeps the known Wi-Fi networks as one list in a record store. An operation reads the whole list
 * anew while holding mutex_, works on it and, for a change, writes it back, then tells the
 * observers which positions changed. Callers deal in WiFiRecord; the translator turns these into
 * WLANRecord keys, and isSameNetwork decides which entries a key stands for, so one key may touch
 * several entries.
 */
#include "skyvet/WLANStorage.h"

#include <algorithm>
#include <utility>

namespace skyvet {

namespace {

// Gives "[]" for no records. The pointers must not be null.
std::string describe(const std::vector<std::shared_ptr<WiFiRecord>>& records) {
    std::string text = "[";
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (index > 0) text += ", ";
        text += records[index]->description();
    }
    return text + "]";
}

}  // namespace

std::shared_ptr<WLANStorage> WLANStorage::create() { return create(WLANRecordStore::secured()); }

std::shared_ptr<WLANStorage> WLANStorage::create(std::shared_ptr<WLANRecordStore> store) {
    return std::make_shared<WLANStorage>(Private(), std::move(store));
}

WLANStorage::WLANStorage(Private, std::shared_ptr<WLANRecordStore> store)
    : cipherer_(tessary::Cipherer::create()), store_(std::move(store)) {}

// The caller must hold mutex_, which a std::mutex cannot take twice on one thread. A read that
// gives no list counts as an empty one.
WLANStorage::Records WLANStorage::readLocked() { return store_->read().value_or(Records{}); }

std::vector<std::shared_ptr<WiFiRecord>> WLANStorage::records() {
    std::lock_guard lock(mutex_);
    return translator_.makeWiFiRecords(readLocked());
}

// The rule to store is the argument, not the one record carries. With no match nothing is written,
// yet the observers are still told, with three empty lists.
void WLANStorage::changeRule(const WiFiRecord& record, WiFiRule rule) {
    const auto key = translator_.makeWLANRecord(record);
    std::vector<int> updates;
    {
        std::lock_guard lock(mutex_);
        auto list = readLocked();
        for (std::size_t index = 0; index < list.size(); ++index) {
            if (!isSameNetwork(*list[index], *key)) continue;
            list[index]->setRule(rule);
            updates.push_back(static_cast<int>(index));
        }
        if (!updates.empty()) store_->write(list);
    }
    // Told after the lock is released: an observer calling back into the storage on this thread
    // would otherwise block on mutex_.
    tell(updates, {}, {});
    log("update " + record.description());
}

void WLANStorage::deleteRecord(const WiFiRecord& record) {
    remove({translator_.makeWLANRecord(record)});
    log("delete " + record.description());
}

void WLANStorage::deleteRecords(const std::vector<std::shared_ptr<WiFiRecord>>& records) {
    remove(translator_.makeWLANRecords(records));
    log("delete " + describe(records));
}

// Positions refer to the list as it was before the removal: from [A, B, C] with keys for A and C,
// removals is {0, 2} and [B] is written. Two keys for one network remove an entry once.
void WLANStorage::remove(const Records& keys) {
    std::vector<int> removals;
    {
        std::lock_guard lock(mutex_);
        const auto before = readLocked();
        Records kept;
        for (std::size_t index = 0; index < before.size(); ++index) {
            const bool matches = std::any_of(keys.begin(), keys.end(), [&](const std::shared_ptr<WLANRecord>& key) {
                return isSameNetwork(*before[index], *key);
            });
            if (matches) {
                removals.push_back(static_cast<int>(index));
            } else {
                kept.push_back(before[index]);
            }
        }
        if (!removals.empty()) store_->write(kept);
    }
    tell({}, {}, removals);
}

// defaultRule applies only to a network not yet stored; a known one keeps its rule.
std::shared_ptr<WiFiRecord> WLANStorage::record(const std::shared_ptr<WLANRecord>& joined, WiFiRule defaultRule) {
    std::shared_ptr<WiFiRecord> result;
    std::vector<int> updates;
    std::vector<int> insertions;
    {
        std::lock_guard lock(mutex_);
        auto list = readLocked();
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const std::shared_ptr<WLANRecord>& entry) { return isSameNetwork(*entry, *joined); });
        if (found == list.end()) {
            joined->setRule(defaultRule);
            // Taken before the push, so the size is the new entry's index: 3 for a list of three.
            insertions.push_back(static_cast<int>(list.size()));
            list.push_back(joined);
            store_->write(list);
            result = translator_.makeWiFiRecord(*joined);
        } else {
            // Every entry of the found entry's network is refreshed. The walk compares with the entry
            // as it was, since refreshing it first could change which others match.
            const auto entry = *found;
            const auto key = WLANRecord::make(entry->identifier(), entry->bssid(), entry->ssid(), entry->isSecure(),
                                              entry->rule());
            for (std::size_t index = 0; index < list.size(); ++index) {
                if (!isSameNetwork(*list[index], *key)) continue;
                list[index]->setIsSecure(joined->isSecure());
                // A missing address or name leaves the stored one in place.
                if (joined->bssid()) list[index]->setBssid(joined->bssid());
                if (joined->ssid()) list[index]->setSsid(joined->ssid());
                updates.push_back(static_cast<int>(index));
            }
            store_->write(list);
            result = translator_.makeWiFiRecord(*entry);
        }
    }
    tell(updates, insertions, {});
    return result;
}

void WLANStorage::tell(const std::vector<int>& updates, const std::vector<int>& insertions,
                       const std::vector<int>& removals) {
    notifyObservers([&](WLANStorageObserver& observer) { observer.wlanStorage(*this, updates, insertions, removals); });
}

}  // namespace skyvet
