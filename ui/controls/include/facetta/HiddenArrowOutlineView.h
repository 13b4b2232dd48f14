#pragma once

#include <QTreeView>

namespace facetta {

// An outline whose rows paint everything themselves: no disclosure triangles, no indentation, no
// header, no row background, selection highlight or focus frame of its own. Its delegate gets each
// row's whole width and the selected state, never the focus state. Rows open and close only
// through `expand` and `collapse`, at once (the owner decides), while keys still move the selection.
class HiddenArrowOutlineView : public QTreeView {
public:
    explicit HiddenArrowOutlineView(QWidget* parent = nullptr);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
};

}  // namespace facetta
