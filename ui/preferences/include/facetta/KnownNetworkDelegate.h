#pragma once

#include <QColor>
#include <QRectF>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace facetta {

// The selection of a known network's row: inset by 2 across and 1 down, corners of 3.
QRectF knownNetworkSelectionRect(const QRectF& row);
// The table's control colour a little lighter; paler while the window is not active.
QColor knownNetworkSelectionColor(bool windowActive);

// Paints a known network's row of the table (the selection, the network's sign and name) and
// makes the pop-up editor of its rule column, held open for every row.
class KnownNetworkDelegate : public QStyledItemDelegate {
public:
    // The row's pop-up chose this title (none: nothing chosen).
    using RuleChosen = std::function<void(int row, const std::optional<QString>& title)>;

    explicit KnownNetworkDelegate(RuleChosen ruleChosen, QObject* parent = nullptr);

    // The rule column's width: its longest rule's pop-up, so that the names keep the rest.
    static int ruleColumnWidth();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    RuleChosen ruleChosen_;
};

}  // namespace facetta
