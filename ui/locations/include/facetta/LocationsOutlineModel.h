#pragma once

#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <string_view>

#include "facetta/OutlineShadow.h"
#include "facetta/OutlineUpdater.h"

namespace facetta {

class LocationsViewController;

// The locations outline as Qt sees it: one column whose rows come only from the shadow taken at
// the last reset. The view model mutates its tree before it names the rows a star moved, so each
// batch is replayed on the shadow with the positions the view still holds; a replay that ends
// unlike the controller's answers resets the model.
class LocationsOutlineModel : public QAbstractItemModel, public OutlineUpdater {
public:
    // Asked to open a row, with its children or not; the widget routes it through the controller.
    using ExpandHandler =
        std::function<void(const std::shared_ptr<LocationRowItem>& item, bool expandChildren)>;

    explicit LocationsOutlineModel(std::shared_ptr<LocationsViewController> controller,
                                   QObject* parent = nullptr);
    ~LocationsOutlineModel() override;

    void setExpandHandler(ExpandHandler handler) { expandHandler_ = std::move(handler); }
    std::shared_ptr<LocationRowItem> item(const QModelIndex& index) const;
    // The first row showing the item; invalid for none or a row not shown.
    QModelIndex indexOf(const LocationRowItem* item) const;
    QModelIndex indexOf(std::string_view identifier) const;
    const OutlineShadow& shadow() const { return shadow_; }
    // Whether the rows shown are what the controller answers now.
    bool followsController() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // --- the outline a star changes
    std::size_t numberOfTopLevelRows() const override;
    void beginUpdates() override;
    void endUpdates() override;
    void insertRows(const std::set<std::size_t>& indexes,
                    const std::shared_ptr<LocationRowItem>& parent) override;
    void removeRows(const std::set<std::size_t>& indexes,
                    const std::shared_ptr<LocationRowItem>& parent) override;
    void reloadData() override;
    void expandItem(const std::shared_ptr<LocationRowItem>& item, bool expandChildren) override;

private:
    class Source;
    class Steps;
    QModelIndex indexOfNode(const OutlineShadow::Node& node) const;
    const OutlineShadow::Node* node(const QModelIndex& index) const;
    // After a batch: the shadow must match the controller, else everything is shown anew.
    void settle();

    std::shared_ptr<LocationsViewController> controller_;
    std::unique_ptr<Source> source_;
    std::unique_ptr<Steps> steps_;
    OutlineShadow shadow_;
    ExpandHandler expandHandler_;
    int batchDepth_ = 0;
    bool replayFailed_ = false;
};

}  // namespace facetta
