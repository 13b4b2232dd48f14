/*
 * Picks the newest item by modified time, then by created time; on a full tie the earlier entry
 * stays, and an empty list gives null.
 */
#include "platform/keychain/KeychainItem.h"

#include <tuple>

namespace platform {

const KeychainItem* mostRecentlyModified(const std::vector<KeychainItem>& items) {
    const KeychainItem* latest = nullptr;
    for (const auto& item : items) {
        if (latest == nullptr ||
            std::tie(item.modified, item.created) > std::tie(latest->modified, latest->created)) {
            latest = &item;
        }
    }
    return latest;
}

}  // namespace platform
