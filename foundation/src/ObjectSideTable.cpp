/*
 * Associates an Entry with an object through a map keyed by weak pointers, so the table does not
 * keep the object alive. Entries of dead objects stay until the next entry() or count() call,
 * which sweeps the whole map under mutex_ before doing its own work.
 */
#include "bedrune/ObjectSideTable.h"

#include <vector>

#include "platform/error/Fatal.h"

namespace bedrune {

ObjectSideTable& ObjectSideTable::shared() {
    // Never destroyed: objects may be released by threads that outlive static destruction.
    static auto* table = new ObjectSideTable;
    return *table;
}

std::shared_ptr<ObjectSideTable::Entry> ObjectSideTable::entry(const std::shared_ptr<const void>& object) {
    if (!object) platform::fatal("ObjectSideTable: an absent object has no monitor and no values");
    std::vector<std::shared_ptr<Entry>> dropped;  // released after the lock: values may call out
    std::lock_guard lock(mutex_);
    sweep(dropped);
    auto& slot = entries_[std::weak_ptr<const void>(object)];
    if (!slot) slot = std::make_shared<Entry>();
    return slot;
}

std::size_t ObjectSideTable::count() {
    std::vector<std::shared_ptr<Entry>> dropped;
    std::lock_guard lock(mutex_);
    sweep(dropped);
    return entries_.size();
}

// The caller must hold mutex_ and declare `dropped` before its lock, so that the removed entries
// are destroyed only after the unlock.
void ObjectSideTable::sweep(std::vector<std::shared_ptr<Entry>>& dropped) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->first.expired()) {
            dropped.push_back(std::move(it->second));
            // erase() returns the next valid iterator, so this branch must not advance `it` as
            // well.
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace bedrune
