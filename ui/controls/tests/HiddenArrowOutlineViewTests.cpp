/*
 * Checks an outline view that opens rows only when its owner asks and leaves the look of rows to
 * the delegate. A small model of countries and cities is shown in a focused window, and a
 * recording delegate paints plain rows and keeps the options the view passed to it. One test sends
 * keys and clicks and looks at expansion and selection; the other compares pixels and the recorded
 * options.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <map>

#include "facetta/HiddenArrowOutlineView.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::HiddenArrowOutlineView;
using testbed_desktop::pixelAt;
using testbed_desktop::rgbaText;

const QColor kRowColor(0, 160, 0);

// Paints every row but the selected one green and keeps what the view told it of each row.
class RecordingRows : public QStyledItemDelegate {
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A later paint of the same row replaces the earlier record, so the tests see the state at
        // the last drawing.
        told[index.data().toString()] = option;
        // The selected row is left bare, so whatever shows there was painted by the view itself.
        if (!(option.state & QStyle::State_Selected)) painter->fillRect(option.rect, kRowColor);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, 20}; }

    // Mutable because Qt declares paint as const.
    mutable std::map<QString, QStyleOptionViewItem> told;
};

// France (Paris, Lyon) and Spain (Madrid), 20 points a row.
class Outline : public ::testing::Test {
protected:
    void SetUp() override {
        auto* franceItem = new QStandardItem(QStringLiteral("France"));
        franceItem->appendRow(new QStandardItem(QStringLiteral("Paris")));
        franceItem->appendRow(new QStandardItem(QStringLiteral("Lyon")));
        auto* spain = new QStandardItem(QStringLiteral("Spain"));
        spain->appendRow(new QStandardItem(QStringLiteral("Madrid")));
        model.appendRow(franceItem);
        model.appendRow(spain);
        view.setModel(&model);
        view.setItemDelegate(&rows);
        view.resize(200, 200);
        view.show();
        view.activateWindow();
        view.setFocus();
        // Key handling and the focus check depend on real focus, which the window system may grant
        // late. The test stops here if it never comes.
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return view.hasFocus(); }));
        view.setCurrentIndex(france());
    }
    QModelIndex france() const { return model.index(0, 0); }
    QImage picture() { return view.viewport()->grab().toImage(); }

    // The view owns neither the model nor the delegate. It is declared last and so destroyed
    // first, while both still exist.
    QStandardItemModel model;
    RecordingRows rows;
    HiddenArrowOutlineView view;
};

TEST_F(Outline, RowsOpenOnlyThroughTheOwnerAndAtOnceWhileKeysStillMoveTheSelection) {
    // These keys open the current row in a plain QTreeView, and France is the current row here.
    for (const auto key : {Qt::Key_Right, Qt::Key_Plus, Qt::Key_Asterisk}) QTest::keyClick(&view, key);
    const QPoint franceRow = view.visualRect(france()).center();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, franceRow);
    EXPECT_FALSE(view.isExpanded(france()));

    view.expand(france());
    EXPECT_TRUE(view.isExpanded(france()));
    // France takes up 0 to 19, so Paris starts at 20. It is read straight after expand, with no
    // event handling between, so a row still sliding into place would be caught.
    EXPECT_EQ(view.visualRect(model.index(0, 0, france())).top(), 20)
        << "Paris right under France, not animated";

    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(0, 0, france())});
    // With Control held, a view that allows several selected rows would keep Paris and add Spain.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view.visualRect(model.index(1, 0)).center());
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(1, 0)})
        << "one row at a time";
}

TEST_F(Outline, RowsSpanTheWidthAndTheViewPaintsNoHighlightFocusOrArrow) {
    view.expand(france());
    view.selectionModel()->select(france(), QItemSelectionModel::ClearAndSelect);
    const QImage shown = picture();
    // Pixels count in device units, but row 10 lies inside France at a ratio of 1 or 2, so it
    // needs no scaling.
    const QColor selected = pixelAt(shown, 1, 10);
    EXPECT_EQ(selected, view.palette().color(QPalette::Base)) << rgbaText(selected);
    for (const int y : {30, 50}) {  // Paris and Lyon: no indentation, no branch area
        // The middles of rows 20 to 39 and 40 to 59, scaled to device pixels: at a ratio of 2, 30
        // becomes 60. Column 1 would miss the green if child rows were indented.
        EXPECT_EQ(pixelAt(shown, 1, y * static_cast<int>(shown.devicePixelRatio())), kRowColor) << y;
    }

    // Filled by the grab above; at() throws if the row was never painted.
    const QStyleOptionViewItem& told = rows.told.at(QStringLiteral("France"));
    EXPECT_TRUE(told.state & QStyle::State_Selected);
    EXPECT_FALSE(told.state & QStyle::State_HasFocus) << "France is the current row of the focused view";
    EXPECT_TRUE(told.state & QStyle::State_Open);
    EXPECT_TRUE(told.state & QStyle::State_Children);
    // The row's rectangle starts at 0 and is as wide as the viewport, so the delegate may draw
    // over the full width.
    EXPECT_EQ(told.rect, QRect(0, 0, view.viewport()->width(), 20));
    EXPECT_FALSE(rows.told.at(QStringLiteral("Paris")).state & QStyle::State_Children);
}

}  // namespace
