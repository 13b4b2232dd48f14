/*
 * Keeps a tree copy of an outline's rows and replays changes on it one row at a time, telling an
 * optional listener before and after each. The copy is first read whole from a source; apply then
 * turns a set of changes into removals and insertions. Inserted rows are read from the source as
 * it stands at that moment, so the model has to be changed before apply runs. A false result means
 * that some row was out of range, while the other rows were still handled.
 */
#include "facetta/OutlineShadow.h"

#include <algorithm>
#include <ranges>
#include <utility>

#include "facetta/LocationRowItem.h"

namespace facetta {
namespace {

using Node = OutlineShadow::Node;

// A null item stands for the invisible root, which always expands. The source is asked for
// children only when a row expands, so a leaf's node has none. The node is on the heap, so the
// parent pointer given to its children stays valid when the unique_ptr is moved into the parent's
// vector.
std::unique_ptr<Node> makeNode(std::shared_ptr<LocationRowItem> item, Node* parent,
                               const OutlineShadow::Source& source) {
    auto node = std::make_unique<Node>();
    node->item = std::move(item);
    node->parent = parent;
    node->expandable = node->item == nullptr || source.isExpandable(*node->item);
    if (node->expandable) {
        for (auto& child : source.children(node->item.get())) {
            node->children.push_back(makeNode(std::move(child), node.get(), source));
        }
    }
    return node;
}

// Searches depth first and compares addresses, not identifiers. A null item matches the root at
// once.
Node* findIn(Node& node, const LocationRowItem* item) {
    if (!node.expandable) return nullptr;  // a leaf is no parent
    if (node.item.get() == item) return &node;
    for (const auto& child : node.children) {
        if (Node* found = findIn(*child, item)) return found;
    }
    return nullptr;
}

void write(const Node& node, int depth, std::string& text) {
    for (const auto& child : node.children) {
        text.append(static_cast<std::size_t>(depth) * 2, ' ');
        text.append(child->item->identifier());
        text.push_back('\n');
        write(*child, depth + 1, text);
    }
}

}  // namespace

// The position is searched for at each call rather than stored, so it stays right after siblings
// are inserted or removed. The root has no siblings and answers 0.
std::size_t Node::row() const {
    if (parent == nullptr) return 0;
    const auto& siblings = parent->children;
    const auto found =
        std::ranges::find_if(siblings, [this](const auto& sibling) { return sibling.get() == this; });
    return static_cast<std::size_t>(found - siblings.begin());
}

OutlineShadow::OutlineShadow() : root_(std::make_unique<Node>()) {}
OutlineShadow::OutlineShadow(OutlineShadow&&) noexcept = default;
OutlineShadow& OutlineShadow::operator=(OutlineShadow&&) noexcept = default;
OutlineShadow::~OutlineShadow() = default;

OutlineShadow OutlineShadow::capture(const Source& source) {
    OutlineShadow shadow;
    shadow.root_ = makeNode(nullptr, nullptr, source);
    return shadow;
}

Node* OutlineShadow::findNode(const LocationRowItem* item) const { return findIn(*root_, item); }

const Node* OutlineShadow::find(const LocationRowItem* item) const { return findNode(item); }

// Erasing the node destroys its whole subtree, so node pointers into it must not be used after
// willRemoveRow returns. An out-of-range row returns before the listener hears anything, which
// keeps its calls paired.
bool OutlineShadow::removeRow(Node& parent, std::size_t row, Listener* listener) {
    if (row >= parent.children.size()) return false;
    if (listener != nullptr) listener->willRemoveRow(parent, row);
    parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(row));
    if (listener != nullptr) listener->didRemoveRow();
    return true;
}

// The same index is used in the copy and in the source. With 2 children here and 3 in the source,
// row 2 is appended, while row 3 is refused because the source has no such child.
bool OutlineShadow::insertRow(Node& parent, std::size_t row, const Source& source, Listener* listener) {
    const auto current = source.children(parent.item.get());
    if (row > parent.children.size() || row >= current.size()) return false;
    if (listener != nullptr) listener->willInsertRow(parent, row);
    parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(row),
                           makeNode(current[row], &parent, source));
    if (listener != nullptr) listener->didInsertRow();
    return true;
}

bool OutlineShadow::removeRows(const LocationRowItem* parent, const std::set<std::size_t>& rows,
                               Listener* listener) {
    Node* node = findNode(parent);
    if (node == nullptr) return true;
    bool inRange = true;
    // Going from the highest row down keeps the lower indexes valid: for rows 1 and 3, taking out
    // 1 first would shift 3 to 2. The call stands left of && so that it still runs after an
    // earlier row has failed.
    for (const auto row : rows | std::views::reverse) inRange = removeRow(*node, row, listener) && inRange;
    return inRange;
}

bool OutlineShadow::insertRows(const LocationRowItem* parent, const std::set<std::size_t>& rows,
                               const Source& source, Listener* listener) {
    Node* node = findNode(parent);
    if (node == nullptr) return true;
    bool inRange = true;
    // The set iterates upwards, so each index is a final position: for rows 1 and 3, row 1 is
    // already in place when 3 is counted.
    for (const auto row : rows) inRange = insertRow(*node, row, source, listener) && inRange;
    return inRange;
}

bool OutlineShadow::apply(const LocationChanges& changes, const Source& source, Listener* listener) {
    // The steps the view model sends to its outline, each finding its parent as it stands then.
    const auto batch = outlineBatch(changes);
    bool inRange = true;
    if (batch.updated) {
        for (const auto& entry : *batch.updated) {
            // An updated row is taken out and read anew, which also refreshes its children and
            // whether it expands.
            inRange = removeRows(entry.parent.get(), entry.indexSet, listener) && inRange;
            inRange = insertRows(entry.parent.get(), entry.indexSet, source, listener) && inRange;
        }
    }
    if (batch.added) {
        inRange = insertRows(batch.added->parent.get(), batch.added->indexSet, source, listener) && inRange;
    }
    if (batch.removed)
        inRange = removeRows(batch.removed->parent.get(), batch.removed->indexSet, listener) && inRange;
    return inRange;
}

// Writes one identifier per line, indented by two spaces for each level. The root itself is left
// out, so its children start at the margin.
std::string OutlineShadow::outline() const {
    std::string text;
    write(*root_, 0, text);
    return text;
}

}  // namespace facetta
