/*
 * Makes a tree look like a flat list: no arrows, indentation or header, and no expanding by the
 * user, so rows open and close only through code. drawRow() replaces the base painting with one
 * delegate call, which learns the row's state from the option it is given.
 */
#include "facetta/HiddenArrowOutlineView.h"

#include <QAbstractItemDelegate>
#include <QItemSelectionModel>

namespace facetta {

HiddenArrowOutlineView::HiddenArrowOutlineView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setIndentation(0);
    setHeaderHidden(true);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setAnimated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void HiddenArrowOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    // The base would fill the row with the highlight and frame the current one; the row's delegate
    // paints the selection its own way, told by the state.
    QStyleOptionViewItem row(option);
    // Cleared first, then set again below from the selection, the view and the model; focus is not
    // set again.
    row.state &=
        ~(QStyle::State_HasFocus | QStyle::State_Selected | QStyle::State_Open | QStyle::State_Children);
    if (selectionModel() != nullptr && selectionModel()->isSelected(index))
        row.state |= QStyle::State_Selected;
    if (isExpanded(index)) row.state |= QStyle::State_Open;
    if (model()->hasChildren(index)) row.state |= QStyle::State_Children;
    if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
        row.state &= ~QStyle::State_Enabled;
        row.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    // Column 0 alone is painted, at its own place and width, so it follows horizontal scrolling.
    row.rect = QRect(columnViewportPosition(0), option.rect.y(), columnWidth(0), option.rect.height());
    itemDelegateForIndex(index)->paint(painter, row, index);
}

void HiddenArrowOutlineView::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}

}  // namespace facetta
