/*
 * Hands the painting, height and mouse input of list rows to row views and callbacks in place of
 * Qt's standard item drawing. Each call looks the row view up by index, and a null answer means
 * nothing is drawn or handled.
 */
#include "facetta/LocationsRowDelegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "facetta/LocationRowView.h"

namespace facetta {

LocationsRowDelegate::LocationsRowDelegate(RowFor rowFor, HeightFor heightFor, QObject* parent)
    : QStyledItemDelegate(parent), rowFor_(std::move(rowFor)), heightFor_(std::move(heightFor)) {}

void LocationsRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    LocationRowView* row = rowFor_(index);
    if (row == nullptr) return;
    // Pairs with restore, so that neither antialiasing nor what the row sets on the painter
    // carries over to the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    row->paint(*painter, QRectF(option.rect),
               {.selected = (option.state & QStyle::State_Selected) != 0,
                .rightToLeft = option.direction == Qt::RightToLeft});
    painter->restore();
}

QSize LocationsRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Rounds to the nearest whole pixel: 43.5 becomes 44 and 43.4 becomes 43.
    return {option.rect.width(), static_cast<int>(std::lround(heightFor_(index)))};
}

bool LocationsRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    // Qt sends a double-click event in place of the second press, so without it the second release
    // would reach the row with no press before it.
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    LocationRowView* row = rowFor_(index);
    if (row == nullptr) return false;
    // Moves the point into the row's own coordinates: a click at (30, 110) in a row whose top left
    // is (0, 100) becomes (30, 10).
    const QPointF at = mouse->position() - QPointF(option.rect.topLeft());
    return row->mouseEvent(release, at, QSizeF(option.rect.size()), option.direction == Qt::RightToLeft);
}

}  // namespace facetta
