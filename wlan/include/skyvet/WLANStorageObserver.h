#pragma once

#include <vector>

namespace skyvet {

class WLANStorage;

// Told, on the thread of the change, which positions of the list changed, were inserted (in the
// new list) and were removed (in the old list).
class WLANStorageObserver {
public:
    virtual ~WLANStorageObserver() = default;

    virtual void wlanStorage(WLANStorage& storage, const std::vector<int>& updates, const std::vector<int>& insertions,
                             const std::vector<int>& removals) = 0;
};

}  // namespace skyvet
