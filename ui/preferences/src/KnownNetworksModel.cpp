/*
 * Serves the known networks as a two-sided store: rows_ holds the values read from the records,
 * for display and comparison, and records_ holds the records at the same positions. Reset replaces
 * both outright, while update applies the difference step by step, so that a view keeps its
 * selection and open editors where it can. Each alteration happens between the matching begin and
 * end calls.
 */
#include "facetta/KnownNetworksModel.h"

#include <algorithm>

#include "facetta/Localized.h"
#include "facetta/WiFiRuleTitles.h"
#include "skyvet/WiFiRecord.h"

namespace facetta {

namespace {

std::vector<KnownNetworkRow> rowsOf(const std::vector<std::shared_ptr<skyvet::WiFiRecord>>& records) {
    std::vector<KnownNetworkRow> rows;
    rows.reserve(records.size());
    for (const auto& record : records) {
        rows.push_back({record->identifier(), record->name(), record->isSecured(), record->rule()});
    }
    return rows;
}

}  // namespace

KnownNetworksModel::KnownNetworksModel(QObject* parent) : QAbstractTableModel(parent) {}

KnownNetworksModel::~KnownNetworksModel() = default;

void KnownNetworksModel::reset(std::vector<std::shared_ptr<skyvet::WiFiRecord>> records) {
    beginResetModel();
    // The rows are read before the records are moved away.
    rows_ = rowsOf(records);
    records_ = std::move(records);
    endResetModel();
}

KnownNetworksDiff KnownNetworksModel::update(std::vector<std::shared_ptr<skyvet::WiFiRecord>> records) {
    std::vector<KnownNetworkRow> rows = rowsOf(records);
    // The comparison is with the values read last time, not with the old records, so a record
    // altered in place is still noticed.
    const KnownNetworksDiff diff = knownNetworksDiff(rows_, rows);
    if (diff.reset) {
        beginResetModel();
        rows_ = std::move(rows);
        records_ = std::move(records);
        endResetModel();
        return diff;
    }
    // The removals come last row first, so each can be used as it stands. rows_ and records_ lose
    // the same position to stay in step.
    for (const int row : diff.removals) {
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        records_.erase(records_.begin() + row);
        endRemoveRows();
    }
    // Ascending positions in the new list: by the time one is reached, everything before it is
    // already in place. The new row is copied, as the whole list is moved in below.
    for (const int row : diff.insertions) {
        beginInsertRows({}, row, row);
        rows_.insert(rows_.begin() + row, rows[row]);
        records_.insert(records_.begin() + row, records[row]);
        endInsertRows();
    }
    // The kept rows now stand where the store has them; each takes the store's record.
    rows_ = std::move(rows);
    records_ = std::move(records);
    // Changes are announced only after the new values are in, because a view reads data again on
    // the signal.
    for (const int row : diff.changes) {
        // One cell at a time, so that a view refreshes the editor open on it.
        for (int column = 0; column < columnCount_; ++column) {
            Q_EMIT dataChanged(index(row, column), index(row, column));
        }
    }
    return diff;
}

// Rows have no children, so a valid parent has none to count; the same goes for columns.
int KnownNetworksModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

int KnownNetworksModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant KnownNetworksModel::data(const QModelIndex& index, int role) const {
    // Turns away an index that is invalid, out of range, of another model or below a parent, so
    // at() below gets a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const KnownNetworkRow& row = rows_.at(index.row());
    if (role == kSecuredRole) return row.isSecured;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    // The tooltip gets the same full text, which helps where the name is drawn elided.
    return index.column() == networkName ? QString::fromStdString(row.name) : title(row.rule);
}

QVariant KnownNetworksModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == networkName) return localized("preferences.advanced.known_networks.network.title");
    if (section == action) return localized("preferences.advanced.known_networks.action.title");
    return {};
}

}  // namespace facetta
