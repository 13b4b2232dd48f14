#pragma once

#include <QAbstractTableModel>
#include <memory>
#include <vector>

#include "facetta/KnownNetworksDiff.h"

namespace skyvet {
class WiFiRecord;
}

namespace facetta {

// The known networks as a table: the network (name, secured or open) and its rule. It keeps a
// shadow of the records it shows and brings it in step with the store by their identifiers, so
// that what it tells its views always matches its row count.
class KnownNetworksModel : public QAbstractTableModel {
public:
    enum Column { networkName = 0, action = 1, columnCount_ = 2 };
    // Data roles beside the display text: whether the network is secured, and the rule's title.
    static constexpr int kSecuredRole = Qt::UserRole + 1;

    explicit KnownNetworksModel(QObject* parent = nullptr);
    ~KnownNetworksModel() override;

    // Shows these records from scratch.
    void reset(std::vector<std::shared_ptr<skyvet::WiFiRecord>> records);
    // Moves to these records with the fewest row changes; what it applied.
    KnownNetworksDiff update(std::vector<std::shared_ptr<skyvet::WiFiRecord>> records);

    const std::shared_ptr<skyvet::WiFiRecord>& record(int row) const { return records_.at(row); }
    int count() const { return static_cast<int>(records_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<std::shared_ptr<skyvet::WiFiRecord>> records_;
    std::vector<KnownNetworkRow> rows_;
};

}  // namespace facetta
