#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bedrune {

// What associatedValue and synchronized keep beside an object: one recursive monitor and the
// values attached under opaque keys. Objects are known by their shared pointer's control block,
// so every pointer to one object (a base or an aliased one included) finds the same entry, and
// an entry never outlives its object for long: entries of objects that are gone are dropped on
// the next lookup.
class ObjectSideTable {
public:
    struct Attached {
        std::any value;
        std::function<std::string()> describe;
    };

    struct Entry {
        std::recursive_mutex monitor;
        std::map<const void*, Attached> values;  // guarded by the monitor
    };

    static ObjectSideTable& shared();

    ObjectSideTable() = default;
    ObjectSideTable(const ObjectSideTable&) = delete;
    ObjectSideTable& operator=(const ObjectSideTable&) = delete;

    // The object's entry, made on first use. An empty pointer is a fatal stop.
    std::shared_ptr<Entry> entry(const std::shared_ptr<const void>& object);
    // Entries of objects that are still alive (after dropping the others).
    std::size_t count();

private:
    using Entries = std::map<std::weak_ptr<const void>, std::shared_ptr<Entry>, std::owner_less<>>;

    // Moves the entries of objects that are gone into `dropped`; called with the mutex held.
    void sweep(std::vector<std::shared_ptr<Entry>>& dropped);

    std::mutex mutex_;
    Entries entries_;
};

}  // namespace bedrune
