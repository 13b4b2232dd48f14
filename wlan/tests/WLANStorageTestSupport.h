/*
 * Gives tests a storage observer that keeps its notices in arrival order, for comparison with
 * expected lists of positions.
 */
#pragma once

#include <mutex>
#include <vector>

#include "skyvet/WLANStorageObserver.h"

namespace skyvet_test {

// One notice of a storage observer.
struct StorageUpdate {
    // Member order matters to the tests' brace lists: {{0}, {}, {}} is a change of entry 0.
    std::vector<int> updates;
    std::vector<int> insertions;
    std::vector<int> removals;

    bool operator==(const StorageUpdate&) const = default;
};

class RecordingStorageObserver : public skyvet::WLANStorageObserver {
public:
    void wlanStorage(skyvet::WLANStorage&, const std::vector<int>& updates, const std::vector<int>& insertions,
                     const std::vector<int>& removals) override {
        std::lock_guard lock(mutex_);
        notices_.push_back({updates, insertions, removals});
    }
    // Returns a copy made under the lock, so a list already fetched stays as it was when more
    // notices arrive.
    std::vector<StorageUpdate> notices() const {
        std::lock_guard lock(mutex_);
        return notices_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<StorageUpdate> notices_;
};

}  // namespace skyvet_test
