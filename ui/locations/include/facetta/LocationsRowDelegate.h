#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace facetta {

class LocationRowView;

// Paints each outline row by its row object, sizes it by the list's heights and hands presses and
// releases on the row's buttons to it, so a star or arrow click neither selects nor opens.
class LocationsRowDelegate : public QStyledItemDelegate {
public:
    using RowFor = std::function<LocationRowView*(const QModelIndex& index)>;
    using HeightFor = std::function<double(const QModelIndex& index)>;

    LocationsRowDelegate(RowFor rowFor, HeightFor heightFor, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    RowFor rowFor_;
    HeightFor heightFor_;
};

}  // namespace facetta
