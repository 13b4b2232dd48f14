/*
 * Drives the loaded pane with keys, clicks and virtual time, then checks what it shows and what
 * reaches the view model. Each test loads the pane first and calls settle() after input, because
 * notices arrive through the main loop and rows are made while painting. Animations move only when
 * a test advances the clock, which lets it look at a fade half way. Clicks are aimed at positions
 * computed from the row rectangles, so those have to be read while the rows are in place.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <string>
#include <vector>

#include "LocationsWidgetSupport.h"
#include "facetta/CoreEvent.h"
#include "facetta/Palette.h"
#include "facetta/SearchView.h"
#include "testbed_desktop/PixelProbe.h"

namespace facetta_locations_test {
namespace {

// Replaces the text of the field by typing over the selection. Typing an empty string would send
// no key at all, so clearing is done with Backspace on the selected text.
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

// What the model tester reports, kept apart from the other messages of the pane.
std::vector<std::string>& modelTesterFindings() {
    // A message handler is a plain function pointer and cannot capture anything, so the findings
    // live in a static that both the handler and the test can reach.
    static std::vector<std::string> findings;
    return findings;
}

void keepModelTesterFinding(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // The category may be null, so it is tested before the comparison. Messages of other
    // categories are dropped while this handler is installed.
    if (context.category && std::string_view(context.category) == "qt.modeltest") {
        modelTesterFindings().push_back(message.toStdString());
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
    // The phrase is body text on the pane's blue: 4.5:1 at least.
    {
        // Drawn at twice the size, so positions in the image are twice those in the widget: a
        // label at (10, 20) starts at pixel (20, 40).
        QImage picture(pane->size() * 2, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::black);
        pane->render(&picture);
        auto& phrase = pane->searchPlaceholder();
        const QRect area(phrase.mapTo(pane, QPoint(0, 0)) * 2, phrase.size() * 2);
        EXPECT_GE(testbed_desktop::strongestContrast(picture, area, facetta::Palette::regularBlockColor()),
                  4.5);
    }

    type(*pane, "ber");
    settle();
    EXPECT_EQ(pane->currentPage(), LocationsWidget::kTablePage);
    // Germany stays in the list because its region Berlin matches, though its own name does not.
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
    // Germany has one region, so picking the country row picks Berlin.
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
    // The fade must be under way after 150 ms and finished by 350 ms in total.
    advance(150ms);
    EXPECT_GT(pane->coverOpacity(), 0.0);
    EXPECT_LT(pane->coverOpacity(), 1.0);
    advance(200ms);
    EXPECT_DOUBLE_EQ(pane->coverOpacity(), 1.0);
    EXPECT_TRUE(pane->cover().isVisible());
    // The cover lets the mouse through, so it does not shield the rows; the row itself has to
    // refuse the hover, which is why mouseEntered is called on it directly.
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

// The model the shown outline reads stays consistent through a search, its clearing and a star.
TEST_F(LocationsWidgetTest, TheShownOutlinesModelStaysConsistentThroughSearchAndStar) {
    load();
    modelTesterFindings().clear();
    // Installed before the tester exists, since the tester starts checking in its constructor, and
    // taken out after the inner scope has destroyed it.
    const QtMessageHandler previous = qInstallMessageHandler(keepModelTesterFinding);
    {
        QAbstractItemModelTester tester(pane->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        pane->expandItem(topItemOf(Fixtures::france), false);
        type(*pane, "ber");
        settle();
        EXPECT_TRUE(indexOf(Fixtures::germany).isValid());
        type(*pane, "");
        settle();
        const QRect germany = rowRect(Fixtures::germany);
        // 52 pixels in from the right edge is where a click stars the row: in a row 340 wide,
        // right() is 339 and the click lands at x = 287.
        click(QPoint(germany.right() - 16 - 16 - 12 - 8, germany.center().y()));
        ASSERT_TRUE(markingsLanded(1));
        settle();
        EXPECT_EQ(viewModel->sections().size(), 2u);
        EXPECT_TRUE(pane->model()->followsController());
    }
    qInstallMessageHandler(previous);
    // front() is reached only when the expectation fails, and then the list is not empty.
    EXPECT_TRUE(modelTesterFindings().empty()) << modelTesterFindings().front();
}

// Busy: rows are neither picked nor countries opened, by click or arrow; the section headers
// still open and close.
TEST_F(LocationsWidgetTest, WhileBusyOnlyTheSectionHeadersToggle) {
    load();
    const QRect germany = rowRect(Fixtures::germany);
    click(QPoint(germany.right() - 16 - 16 - 12 - 8, germany.center().y()));
    ASSERT_TRUE(markingsLanded(1));
    settle();
    // The section; within this test the name hides the fixture's store of favourites.
    const auto favorites = viewModel->favoriteSection();
    ASSERT_TRUE(pane->isItemExpanded(favorites));
    const auto before = viewModel->currentLocation();

    controller->setProcessing(true);
    advance(350ms);
    click(rowRect(Fixtures::spain).center());
    EXPECT_TRUE(pane->outlineView().selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(viewModel->currentLocation(), before);
    const QRect france = rowRect(Fixtures::france);
    // The spot that opens the country. The same click is repeated at the end, when the pane is no
    // longer busy, and works there, which shows that the point itself is right.
    click(QPoint(france.right() - 16 - 8, france.center().y()));
    EXPECT_FALSE(pane->isItemExpanded(topItemOf(Fixtures::france)));
    auto* arrow = row<CountryTableRowView>(Fixtures::france);
    ASSERT_NE(arrow, nullptr);
    EXPECT_DOUBLE_EQ(arrow->arrowAngle(), 0.0);

    const QPoint header = rowRect(favorites->identifier()).center();
    click(header);
    EXPECT_FALSE(pane->isItemExpanded(favorites));
    click(header);
    EXPECT_TRUE(pane->isItemExpanded(favorites));

    controller->setProcessing(false);
    advance(350ms);
    // The rectangle read earlier still holds, because the favourites were closed and opened again
    // and the rows are back in place.
    click(QPoint(france.right() - 16 - 8, france.center().y()));
    EXPECT_TRUE(pane->isItemExpanded(topItemOf(Fixtures::france)));
}

TEST_F(LocationsWidgetTest, TheLineUnderTheSearchBoxShowsFromSixteenPointsOfScrolling) {
    // The low pane and the fully expanded list together give the scroll bar enough range.
    load(Qt::LeftToRight, QSize(340, 160));
    pane->expandItem(nullptr, true);
    settle();
    EXPECT_TRUE(pane->separator().isHidden());
    QScrollBar* bar = pane->outlineView().verticalScrollBar();
    // setValue clamps to the maximum, so with a shorter range the value 16 below would never be
    // reached.
    ASSERT_GE(bar->maximum(), 16);
    bar->setValue(15);
    EXPECT_TRUE(pane->separator().isHidden());
    bar->setValue(16);
    EXPECT_FALSE(pane->separator().isHidden());
}

}  // namespace
}  // namespace facetta_locations_test
