#pragma once

#include <cstddef>
#include <memory>
#include <set>

namespace facetta {

class LocationRowItem;

// The outline a star changes: what the view model asks of the list's outline. A parent of none
// is the top level. Insertions and removals between beginUpdates and endUpdates form one batch.
class OutlineUpdater {
public:
    virtual ~OutlineUpdater() = default;

    virtual std::size_t numberOfTopLevelRows() const = 0;
    virtual void beginUpdates() = 0;
    virtual void endUpdates() = 0;
    virtual void insertRows(const std::set<std::size_t>& indexes,
                            const std::shared_ptr<LocationRowItem>& parent) = 0;
    virtual void removeRows(const std::set<std::size_t>& indexes,
                            const std::shared_ptr<LocationRowItem>& parent) = 0;
    virtual void reloadData() = 0;
    virtual void expandItem(const std::shared_ptr<LocationRowItem>& item, bool expandChildren) = 0;
};

}  // namespace facetta
