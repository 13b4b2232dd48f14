/*
 * Works out how to turn the rows shown into the rows stored with single removals, insertions and
 * changes. Rows are matched by identifier; a repeated identifier or a changed order among the kept
 * rows yields a reset instead. The steps must be applied in that order: from A B C to A D C,
 * removing 1 leaves A C, and inserting at 1 gives A D C.
 */
#include "facetta/KnownNetworksDiff.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace facetta {

namespace {

// Positions by identifier; false when one appears twice.
bool indexRows(const std::vector<KnownNetworkRow>& rows,
               std::unordered_map<std::string_view, int>& positions) {
    // The keys are views into the rows' identifiers, so the map must not outlive the vector.
    positions.reserve(rows.size());
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        if (!positions.emplace(rows[row].identifier, row).second) return false;
    }
    return true;
}

}  // namespace

KnownNetworksDiff knownNetworksDiff(const std::vector<KnownNetworkRow>& shown,
                                    const std::vector<KnownNetworkRow>& stored) {
    std::unordered_map<std::string_view, int> shownAt;
    std::unordered_map<std::string_view, int> storedAt;
    if (!indexRows(shown, shownAt) || !indexRows(stored, storedAt)) return {.reset = true};

    KnownNetworksDiff diff;
    // Positions refer to the rows shown and run from last to first, so each removal leaves the
    // positions still to come valid.
    for (int row = static_cast<int>(shown.size()) - 1; row >= 0; --row) {
        if (!storedAt.contains(shown[row].identifier)) diff.removals.push_back(row);
    }
    // The kept rows, in the order shown, must be the kept rows in the order stored.
    auto keptShown = shown.begin();
    for (int row = 0; row < static_cast<int>(stored.size()); ++row) {
        const auto found = shownAt.find(stored[row].identifier);
        if (found == shownAt.end()) {
            // Insertions and changes are positions in the stored list, in ascending order.
            diff.insertions.push_back(row);
            continue;
        }
        while (keptShown != shown.end() && !storedAt.contains(keptShown->identifier)) ++keptShown;
        // Shown A B against stored B A stops here at once: A is kept but B is expected.
        if (keptShown == shown.end() || keptShown->identifier != stored[row].identifier)
            return {.reset = true};
        if (*keptShown != stored[row]) diff.changes.push_back(row);
        ++keptShown;
    }
    return diff;
}

}  // namespace facetta
