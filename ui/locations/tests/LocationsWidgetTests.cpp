#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>

#include "LocationsWidgetSupport.h"
#include "facetta/CoreEvent.h"
#include "facetta/SearchView.h"

namespace facetta_locations_test {
namespace {

void type(LocationsWidget& pane, const QString& text) {
    auto* field = pane.searchView().searchTextField.data();
    field->setFocus();
    field->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(field, text);
    }
}

TEST_F(LocationsWidgetTest, ASearchWithoutMatchesShowsTheQuotedPhraseAndClearingItShowsTheListAgain) {
    load();
    EXPECT_EQ(pane->currentPage(), LocationsWidget::kTablePage);
    type(*pane, "zzz");
    settle();
    EXPECT_EQ(pane->currentPage(), LocationsWidget::kNoMatchesPage);
    EXPECT_EQ(pane->searchPlaceholder().text(), "\"zzz\"");
    EXPECT_EQ(pane->noMatchesLabel().text(), "No results for");
    EXPECT_TRUE(pane->separator().isHidden());

    type(*pane, "ber");
    settle();
    EXPECT_EQ(pane->currentPage(), LocationsWidget::kTablePage);
    EXPECT_TRUE(indexOf(Fixtures::germany).isValid());
    EXPECT_FALSE(indexOf(Fixtures::france).isValid());

    type(*pane, "");
    settle();
    EXPECT_EQ(pane->currentPage(), LocationsWidget::kTablePage);
    EXPECT_FALSE(pane->isItemExpanded(topItemOf(Fixtures::france)));
}

TEST_F(LocationsWidgetTest, APickedRowWritesTheLocationAndTellsAnalytics) {
    load();
    QTest::mouseClick(pane->outlineView().viewport(), Qt::LeftButton, {},
                      rowRect(Fixtures::germany).center());
    settle();
    EXPECT_EQ(viewModel->currentLocation(), std::string(Fixtures::berlin));
    ASSERT_FALSE(analytics->events().empty());
    EXPECT_EQ(
        analytics->events().back(),
        CoreEvent::locationChanged(CoreEvent::Source::window,
                                   viewModel->provideLocation(std::string(Fixtures::berlin))->region()));
    // Keys move the selection, and every move is a pick.
    QTest::keyClick(&pane->outlineView(), Qt::Key_Down);
    settle();
    EXPECT_EQ(viewModel->currentLocation(), std::string(Fixtures::madrid));
}

TEST_F(LocationsWidgetTest, BusyCoverFadesInAndTakesSearchAndHover) {
    load();
    controller->setProcessing(true);
    advance(150ms);
    EXPECT_GT(pane->coverOpacity(), 0.0);
    EXPECT_LT(pane->coverOpacity(), 1.0);
    advance(200ms);
    EXPECT_DOUBLE_EQ(pane->coverOpacity(), 1.0);
    EXPECT_TRUE(pane->cover().isVisible());
    EXPECT_TRUE(pane->cover().testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(pane->searchView().searchTextField->isEnabled());
    auto* spain = row<CountryTableRowView>(Fixtures::spain);
    ASSERT_NE(spain, nullptr);
    spain->mouseEntered();
    EXPECT_FALSE(spain->isHovered());

    controller->setProcessing(false);
    advance(350ms);
    EXPECT_FALSE(pane->cover().isVisible());
    EXPECT_TRUE(pane->searchView().searchTextField->isEnabled());
}

TEST_F(LocationsWidgetTest, TheLineUnderTheSearchBoxShowsFromSixteenPointsOfScrolling) {
    load(Qt::LeftToRight, QSize(340, 160));
    pane->expandItem(nullptr, true);
    settle();
    EXPECT_TRUE(pane->separator().isHidden());
    QScrollBar* bar = pane->outlineView().verticalScrollBar();
    ASSERT_GE(bar->maximum(), 16);
    bar->setValue(15);
    EXPECT_TRUE(pane->separator().isHidden());
    bar->setValue(16);
    EXPECT_FALSE(pane->separator().isHidden());
}

}  // namespace
}  // namespace facetta_locations_test
