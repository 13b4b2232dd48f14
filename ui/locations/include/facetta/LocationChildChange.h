#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace facetta {

class LocationRowItem;

// Rows under one outline parent (a section or a country) that were inserted, removed or must be
// reloaded, by child position.
struct LocationChildChange {
    std::shared_ptr<LocationRowItem> parent;
    std::set<std::size_t> indexSet;
};

// What a move changed in the outline: `removed` counts positions before the move, `added` after
// it, and `updated` rows stay where they are but must be reloaded (a country whose region count
// went to or from one changes between a leaf and an expandable row).
struct LocationChanges {
    std::optional<LocationChildChange> removed;
    std::optional<LocationChildChange> added;
    std::optional<std::vector<LocationChildChange>> updated;
};

// The changes as one outline batch takes them, on the items after the move: each `updated` row
// removed and inserted again, then `added`, then `removed`. A row inserted again comes back with
// its current children, so the entries under it (the regions a move took from or brought to a
// reloaded country) are left out: applied as well, they would count those rows twice.
LocationChanges outlineBatch(const LocationChanges& changes);

}  // namespace facetta
