#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "facetta/LocationChildChange.h"

namespace facetta {

class LocationRowItem;

// The rows an outline shows, as it saw them last: parent to children, a row having children only
// when the data source calls it expandable. Changes computed on items that have already moved
// are replayed here step by step, so that an item model can announce each step with the
// positions its view still holds.
class OutlineShadow {
public:
    struct Node {
        std::shared_ptr<LocationRowItem> item;  // none for the invisible root
        Node* parent = nullptr;
        bool expandable = true;  // the root is
        std::vector<std::unique_ptr<Node>> children;

        std::size_t row() const;
    };

    // What the outline shows now.
    class Source {
    public:
        virtual ~Source() = default;
        // The children of a row, or the top-level rows for none.
        virtual std::vector<std::shared_ptr<LocationRowItem>> children(
            const LocationRowItem* parent) const = 0;
        virtual bool isExpandable(const LocationRowItem& item) const = 0;
    };

    // Hears each step with the positions before it.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void willRemoveRow(const Node& parent, std::size_t row) = 0;
        virtual void didRemoveRow() = 0;
        virtual void willInsertRow(const Node& parent, std::size_t row) = 0;
        virtual void didInsertRow() = 0;
    };

    OutlineShadow();
    OutlineShadow(OutlineShadow&&) noexcept;
    OutlineShadow& operator=(OutlineShadow&&) noexcept;
    ~OutlineShadow();

    static OutlineShadow capture(const Source& source);

    // The changes' outline batch (outlineBatch): each `updated` row removed and inserted again
    // with its current subtree; then `added` in increasing, `removed` in decreasing order. Entries
    // under a parent the shadow lacks are skipped. False when a position was out of range: the
    // shadow no longer follows the outline and must be captured again.
    bool apply(const LocationChanges& changes, const Source& source, Listener* listener = nullptr);
    // Single steps, as an outline batch names them; a parent of none is the top level.
    bool removeRows(const LocationRowItem* parent, const std::set<std::size_t>& rows,
                    Listener* listener = nullptr);
    bool insertRows(const LocationRowItem* parent, const std::set<std::size_t>& rows, const Source& source,
                    Listener* listener = nullptr);

    const Node& root() const { return *root_; }
    // The node of the first expandable row showing this item, searched depth first; the root for
    // none.
    const Node* find(const LocationRowItem* item) const;

    // Rows by identifier, one line each, indented by depth: what two shadows compare by.
    std::string outline() const;
    friend bool operator==(const OutlineShadow& left, const OutlineShadow& right) {
        return left.outline() == right.outline();
    }

private:
    Node* findNode(const LocationRowItem* item) const;
    bool removeRow(Node& parent, std::size_t row, Listener* listener);
    bool insertRow(Node& parent, std::size_t row, const Source& source, Listener* listener);

    std::unique_ptr<Node> root_;
};

}  // namespace facetta
