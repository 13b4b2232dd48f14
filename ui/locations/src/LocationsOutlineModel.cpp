/*
 * Presents the controller's tree of rows to Qt views from a private copy, the shadow, whose nodes
 * back each model index. Row changes are replayed on that copy one row at a time, and the listener
 * turns each step into Qt's begin and end calls. Once a batch closes, or at once outside a batch,
 * the copy is compared with a new capture from the controller. A failed replay or a difference
 * ends in a full model reset. The controller must therefore hold its new state before the
 * outermost endUpdates, or before a lone insertRows or removeRows.
 */
#include "facetta/LocationsOutlineModel.h"

#include "bedrune/Loggable.h"
#include "facetta/LocationRowItem.h"
#include "facetta/LocationsViewController.h"

namespace facetta {

namespace {

struct OutlineLog : bedrune::Loggable<OutlineLog> {
    static constexpr std::string_view kTypeName = "LocationsOutlineModel";
};

// Depth first, leaves included.
const OutlineShadow::Node* findFirst(const OutlineShadow::Node& node,
                                     const std::function<bool(const LocationRowItem&)>& matches) {
    // A node may carry no item, so the predicate runs only on those that do.
    if (node.item && matches(*node.item)) return &node;
    for (const auto& child : node.children) {
        if (const auto* found = findFirst(*child, matches)) return found;
    }
    return nullptr;
}

}  // namespace

// What the controller answers now, as the shadow asks it.
class LocationsOutlineModel::Source : public OutlineShadow::Source {
public:
    explicit Source(const LocationsViewController& controller) : controller_(controller) {}

    std::vector<std::shared_ptr<LocationRowItem>> children(const LocationRowItem* parent) const override {
        // A null parent is passed on as it is; the controller reads it as the top level.
        const auto* owner = parent;
        std::vector<std::shared_ptr<LocationRowItem>> result;
        const auto count = controller_.numberOfChildren(owner);
        result.reserve(count);
        for (std::size_t i = 0; i < count; ++i) result.push_back(controller_.child(i, owner));
        return result;
    }
    bool isExpandable(const LocationRowItem& item) const override {
        return controller_.isItemExpandable(&item);
    }

private:
    const LocationsViewController& controller_;
};

// Announces each replayed step to Qt with the positions before it.
class LocationsOutlineModel::Steps : public OutlineShadow::Listener {
public:
    explicit Steps(LocationsOutlineModel& model) : model_(model) {}
    // Runs while the shadow still holds the row, so the parent's index is worked out from the old
    // positions, as beginRemoveRows requires. First and last are the same because each step moves
    // one row.
    void willRemoveRow(const OutlineShadow::Node& parent, std::size_t row) override {
        const int at = static_cast<int>(row);
        model_.beginRemoveRows(model_.indexOfNode(parent), at, at);
    }
    void didRemoveRow() override { model_.endRemoveRows(); }
    // The row is the place the new row will take, announced before it is in the shadow;
    // didInsertRow closes the pair once rowCount can count it.
    void willInsertRow(const OutlineShadow::Node& parent, std::size_t row) override {
        const int at = static_cast<int>(row);
        model_.beginInsertRows(model_.indexOfNode(parent), at, at);
    }
    void didInsertRow() override { model_.endInsertRows(); }

private:
    LocationsOutlineModel& model_;
};

// The controller must not be null, since the source is bound to a reference to it. The shared
// pointer kept here makes that reference last as long as the model.
LocationsOutlineModel::LocationsOutlineModel(std::shared_ptr<LocationsViewController> controller,
                                             QObject* parent)
    : QAbstractItemModel(parent),
      controller_(std::move(controller)),
      source_(std::make_unique<Source>(*controller_)),
      steps_(std::make_unique<Steps>(*this)) {
    shadow_ = OutlineShadow::capture(*source_);
}

// Defaulted here, where Source and Steps are complete types and can be destroyed through their
// owning pointers.
LocationsOutlineModel::~LocationsOutlineModel() = default;

std::shared_ptr<LocationRowItem> LocationsOutlineModel::item(const QModelIndex& index) const {
    const auto* found = node(index);
    return found ? found->item : nullptr;
}

const OutlineShadow::Node* LocationsOutlineModel::node(const QModelIndex& index) const {
    // The internal pointer is a shadow node only in this model's own indexes, so an index from
    // another model, such as a proxy, is turned away before the cast.
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<const OutlineShadow::Node*>(index.internalPointer());
}

QModelIndex LocationsOutlineModel::indexOfNode(const OutlineShadow::Node& node) const {
    // The node without a parent is the root, which Qt knows as the invalid index.
    if (!node.parent) return {};
    return createIndex(static_cast<int>(node.row()), 0, &node);
}

QModelIndex LocationsOutlineModel::indexOf(const LocationRowItem* item) const {
    if (!item) return {};
    // Compares addresses, not identifiers: another row object for the same location is not found.
    const auto* found =
        findFirst(shadow_.root(), [item](const LocationRowItem& each) { return &each == item; });
    return found ? indexOfNode(*found) : QModelIndex();
}

QModelIndex LocationsOutlineModel::indexOf(std::string_view identifier) const {
    // Where one identifier stands at several places, the first in depth-first order wins.
    const auto* found = findFirst(shadow_.root(), [identifier](const LocationRowItem& each) {
        return each.identifier() == identifier;
    });
    return found ? indexOfNode(*found) : QModelIndex();
}

// Captures the controller's whole tree for each comparison, so the cost grows with the list;
// batches keep it to one comparison at the end.
bool LocationsOutlineModel::followsController() const { return shadow_ == OutlineShadow::capture(*source_); }

QModelIndex LocationsOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const auto* owner = parent.isValid() ? node(parent) : &shadow_.root();
    // With three children, rows 0 to 2 pass and row 3 gives the invalid index. The owner is null
    // when the parent belongs to another model.
    if (!owner || static_cast<std::size_t>(row) >= owner->children.size()) return {};
    return createIndex(row, 0, owner->children[static_cast<std::size_t>(row)].get());
}

QModelIndex LocationsOutlineModel::parent(const QModelIndex& child) const {
    const auto* found = node(child);
    // A top-level row has the root as its parent node, and indexOfNode turns that into the invalid
    // index.
    return found && found->parent ? indexOfNode(*found->parent) : QModelIndex();
}

int LocationsOutlineModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention, children hang from column 0 alone.
    if (parent.isValid() && parent.column() != 0) return 0;
    const auto* owner = parent.isValid() ? node(parent) : &shadow_.root();
    return owner ? static_cast<int>(owner->children.size()) : 0;
}

int LocationsOutlineModel::columnCount(const QModelIndex&) const { return 1; }

bool LocationsOutlineModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant LocationsOutlineModel::data(const QModelIndex& index, int role) const {
    const auto* found = node(index);
    if (!found || role != Qt::DisplayRole) return {};
    // The item needs no check for the root, because neither index nor indexOfNode ever makes an
    // index for it.
    return QString::fromStdString(found->item->name());
}

Qt::ItemFlags LocationsOutlineModel::flags(const QModelIndex& index) const {
    const auto* found = node(index);
    // A row that may not be selected still counts as enabled below; only an index without a node
    // gets no flags.
    if (!found) return Qt::NoItemFlags;
    // Read at each question: busy and enabled states change without a reset.
    return controller_->shouldSelectItem(*found->item) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                       : Qt::ItemIsEnabled;
}

// --- batches

std::size_t LocationsOutlineModel::numberOfTopLevelRows() const { return shadow_.root().children.size(); }

// Batches nest: after two calls here, the first endUpdates brings the depth from 2 to 1 and
// compares nothing, and the second reaches 0 and settles.
void LocationsOutlineModel::beginUpdates() { ++batchDepth_; }

void LocationsOutlineModel::endUpdates() {
    // A surplus call at depth 0 is ignored, so the count cannot fall below zero.
    if (batchDepth_ > 0 && --batchDepth_ == 0) settle();
}

void LocationsOutlineModel::insertRows(const std::set<std::size_t>& indexes,
                                       const std::shared_ptr<LocationRowItem>& parent) {
    // The source is handed over so that the shadow can read the new rows from the controller. A
    // failure is only noted here, as a reset in mid-batch would clash with the steps still to
    // come.
    if (!shadow_.insertRows(parent.get(), indexes, *source_, steps_.get())) replayFailed_ = true;
    if (batchDepth_ == 0) settle();
}

void LocationsOutlineModel::removeRows(const std::set<std::size_t>& indexes,
                                       const std::shared_ptr<LocationRowItem>& parent) {
    if (!shadow_.removeRows(parent.get(), indexes, steps_.get())) replayFailed_ = true;
    if (batchDepth_ == 0) settle();
}

void LocationsOutlineModel::settle() {
    // Taken and cleared in one step, so that an old failure does not force a reset after the next
    // batch. A failed replay also skips the comparison.
    const bool failed = std::exchange(replayFailed_, false);
    if (!failed && followsController()) return;
    OutlineLog::log("Outline replay disagrees with the locations list; showing it anew");
    reloadData();
}

void LocationsOutlineModel::reloadData() {
    // Must come before the assignment: the indexes that views hold point at nodes of the old
    // shadow, and the reset makes views drop them.
    beginResetModel();
    shadow_ = OutlineShadow::capture(*source_);
    endResetModel();
}

void LocationsOutlineModel::expandItem(const std::shared_ptr<LocationRowItem>& item, bool expandChildren) {
    // The model keeps no expanded state; the request goes to the handler and is dropped when none
    // is set.
    if (expandHandler_) expandHandler_(item, expandChildren);
}

}  // namespace facetta
