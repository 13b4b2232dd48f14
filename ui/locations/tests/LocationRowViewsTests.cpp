/*
 * Drives the locations pane with its real rows and checks what each kind of row shows, how it
 * answers clicks and favourite marks, and what it paints. Widget tests call load() before they
 * look up a row by its location identifier. After marks or the selection change they let the pane
 * settle, and where the arrow's turn matters they advance the time. Painting is judged by single
 * pixels of a rendered picture, compared with the palette within a tolerance.
 */
#include <gtest/gtest.h>

#include <QStackedWidget>
#include <climits>
#include <numbers>
#include <vector>

#include "LocationsWidgetSupport.h"
#include "facetta/CountryTableRowView.h"
#include "facetta/CustomActionRowView.h"
#include "facetta/Palette.h"
#include "facetta/RegionTableRowView.h"
#include "facetta/SectionTableRowView.h"
#include "platform/animation/TimingFunction.h"
#include "platform/desktop/Appearance.h"
#include "testbed_desktop/PixelProbe.h"

namespace facetta_locations_test {
namespace {

using testbed_desktop::nearColor;
using testbed_desktop::pixelAt;
using testbed_desktop::rgbaText;

TEST_F(LocationsWidgetTest, RowsShowTheirItemsKind) {
    load();
    // With a single section there is no section row in the model, so the first top-level row is
    // already the custom action.
    const auto* optimal = dynamic_cast<CustomActionRowView*>(pane->rowFor(pane->model()->index(0, 0)));
    ASSERT_NE(optimal, nullptr);
    EXPECT_TRUE(optimal->showsSeparator());  // one section: no header row above it
    EXPECT_EQ(optimal->title, "Optimal Location");

    const auto* france = row<CountryTableRowView>(Fixtures::france);
    ASSERT_NE(france, nullptr);
    // A country with several regions offers them behind the arrow, so its row names no location
    // and shows no quality.
    EXPECT_TRUE(france->showsArrow());
    EXPECT_FALSE(france->showsLocation());
    EXPECT_FALSE(france->qualityShown());
    EXPECT_TRUE(france->showsSeparator());

    const auto* germany = row<CountryTableRowView>(Fixtures::germany);
    ASSERT_NE(germany, nullptr);
    // A country with one region stands for that region: there is nothing to open, so the row shows
    // the region's name and quality instead of an arrow.
    EXPECT_FALSE(germany->showsArrow());
    EXPECT_TRUE(germany->showsLocation());
    EXPECT_EQ(germany->locationName(), "Berlin");
    EXPECT_TRUE(germany->qualityShown());
    // A one-region country shows its region's picture.
    const auto berlin = viewModel->provideLocation(std::string(Fixtures::berlin));
    EXPECT_EQ(germany->flag().size(), berlin->icon()->size());

    // The region rows can be looked up once their country is open and the pane has settled.
    pane->expandItem(topItemOf(Fixtures::france), false);
    settle();
    const auto* lyon = row<RegionTableRowView>(Fixtures::lyon);
    const auto* paris = row<RegionTableRowView>(Fixtures::paris);
    ASSERT_TRUE(lyon && paris);
    EXPECT_TRUE(lyon->showsSeparator());  // the first region only
    EXPECT_FALSE(paris->showsSeparator());
    EXPECT_EQ(paris->name(), "Paris");
}

TEST_F(LocationsWidgetTest, AStarClickMovesTheLocationToFavouritesWithoutPickingIt) {
    load();
    // The click below lands 52 pixels in from the row's last pixel. The arrow's place stays
    // reserved although this row shows no arrow, so the star is in the same position as in other
    // rows.
    const QRect germany = rowRect(Fixtures::germany);
    // The star sits left of the arrow's place at the row's end.
    click(QPoint(germany.right() - 16 - 16 - 12 - 8, germany.center().y()));
    ASSERT_TRUE(markingsLanded(1));
    EXPECT_EQ(viewModel->sections().size(), 2u);
    // Another current location, or none, is fine. Only Berlin is ruled out, since that is what
    // picking Germany's row would have chosen.
    EXPECT_FALSE(viewModel->currentLocation().has_value() &&
                 *viewModel->currentLocation() == Fixtures::berlin);
    EXPECT_TRUE(pane->outlineView().selectionModel()->selectedRows().isEmpty());
    // Two sections: the header rows are painted, the optimal row loses its separator.
    const auto favorites = indexOf(viewModel->favoriteSection()->identifier());
    auto* header = dynamic_cast<SectionTableRowView*>(pane->rowFor(favorites));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->title.toStdString(), viewModel->favoriteSection()->name());
    // With two sections the action is a child of the section with all locations, so its index
    // needs that parent; at the top level row 0 is now a section.
    auto* optimal = dynamic_cast<CustomActionRowView*>(
        pane->rowFor(pane->model()->index(0, 0, indexOf(viewModel->allSection()->identifier()))));
    ASSERT_NE(optimal, nullptr);
    EXPECT_FALSE(optimal->showsSeparator());
    auto* starred = dynamic_cast<CountryTableRowView*>(pane->rowFor(pane->model()->index(0, 0, favorites)));
    ASSERT_NE(starred, nullptr);
    EXPECT_TRUE(starred->starIsAltered());
    EXPECT_DOUBLE_EQ(starred->starAlpha(), 1.0);
}

TEST_F(LocationsWidgetTest, AVisibleCountryStarFollowsItsRegionsMarks) {
    load();
    pane->expandItem(topItemOf(Fixtures::france), false);
    settle();
    // The row is fetched once and read after both changes, so it has to update itself; fetching it
    // again could hide a row that does not.
    auto* france = row<CountryTableRowView>(Fixtures::france);
    ASSERT_NE(france, nullptr);
    const auto paris = topItemOf(Fixtures::paris);
    const auto lyon = topItemOf(Fixtures::lyon);
    // The marks are set on the items, not through the row. The country's star appears when both
    // regions are marked and goes as soon as one is not.
    paris->setIsFavorite(true);
    lyon->setIsFavorite(true);
    settle();
    EXPECT_TRUE(france->starIsAltered());
    lyon->setIsFavorite(false);
    settle();
    EXPECT_FALSE(france->starIsAltered());
    // An unmarked star in a row that is not hovered is fully transparent.
    EXPECT_EQ(france->starAlpha(), 0.0);
}

// Painting: the row's own selection gradient (never the palette's highlight), the hover gradient
// swapped right to left, the dark appearance's vertical selection.
TEST_F(LocationsWidgetTest, SelectedRowsPaintTheSelectionGradient) {
    load();
    pane->outlineView().setCurrentIndex(indexOf(Fixtures::germany));
    settle();
    const QRect germany = rowRect(Fixtures::germany);
    QImage shown = picture();
    // Sampled one pixel from the edge, where the gradient has hardly left its end colour; the
    // middle of the row would show a blend of both.
    const QColor leading = pixelAt(shown, 1, germany.center().y());
    EXPECT_TRUE(nearColor(leading, Palette::locationsSelectStartColor(), 12)) << rgbaText(leading);
    const QColor trailing = pixelAt(shown, germany.right() - 1, germany.center().y());
    EXPECT_TRUE(nearColor(trailing, Palette::locationsSelectEndColor(), 12)) << rgbaText(trailing);

    // The appearance is shared by the whole process, so it is dark for this one picture and set
    // back before the checks. The picture keeps the dark pixels.
    platform::Appearance::shared().set(platform::ColorScheme::dark);
    shown = picture();
    platform::Appearance::shared().set(platform::ColorScheme::light);
    // Dark: from the start colour at the bottom to the end colour at the top, across the row.
    const QColor top = pixelAt(shown, germany.center().x(), germany.top() + 2);
    const QColor bottom = pixelAt(shown, germany.center().x(), germany.bottom() - 1);
    // The tolerance is wider than for the light row, because a pixel or two from the edge is a
    // larger part of a gradient running over the row's height.
    EXPECT_TRUE(nearColor(bottom, Palette::locationsSelectStartColor(), 30)) << rgbaText(bottom);
    EXPECT_TRUE(nearColor(top, Palette::locationsSelectEndColor(), 30)) << rgbaText(top);
}

TEST_F(LocationsWidgetTest, HoverStartsAtTheRowsLeadingEdgeInBothDirections) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // Drops the view of the previous direction before a new one is loaded. Row pointers do not
        // survive this, so each pass looks its rows up again.
        view.reset();
        load(direction);
        auto* spain = row<CountryTableRowView>(Fixtures::spain);
        ASSERT_NE(spain, nullptr);
        // The hover is started by a direct call, so the result does not depend on where the
        // pointer is.
        spain->mouseEntered();
        const QRect rect = rowRect(Fixtures::spain);
        const QImage shown = picture();
        // Right to left, the leading edge is the right one, so the two sample points change places
        // while the expected colours stay as they are.
        const int leadingX = direction == Qt::LeftToRight ? 1 : rect.right() - 1;
        const int trailingX = direction == Qt::LeftToRight ? rect.right() - 1 : 1;
        const QColor leading = pixelAt(shown, leadingX, rect.center().y());
        const QColor trailing = pixelAt(shown, trailingX, rect.center().y());
        EXPECT_TRUE(nearColor(leading, Palette::locationsHoverColor(), 12)) << direction << rgbaText(leading);
        // At the far end the hover gradient has faded out to the plain row background.
        EXPECT_TRUE(nearColor(trailing, Palette::regularBlockColor(), 12)) << direction << rgbaText(trailing);
        spain->mouseExited();
    }
}

TEST_F(LocationsWidgetTest, TheArrowTurnsAQuarterWithEaseOutTheOtherWayRightToLeft) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        view.reset();
        load(direction);
        auto* france = row<CountryTableRowView>(Fixtures::france);
        ASSERT_NE(france, nullptr);
        pane->expandItem(topItemOf(Fixtures::france), false);
        // The item counts as open at once, while its arrow is still turning.
        EXPECT_TRUE(pane->isItemExpanded(topItemOf(Fixtures::france)));
        advance(50ms);
        const double sign = direction == Qt::LeftToRight ? 1 : -1;
        // The turn lasts 100 ms, so after 50 ms progress is 0.5 and the angle is the ease-out
        // value at that point times a quarter turn, negative for right to left.
        EXPECT_NEAR(france->arrowAngle(),
                    sign * platform::TimingFunction::easeOut().valueForProgress(0.5) * std::numbers::pi / 2,
                    1e-3)
            << direction;
        advance(60ms);
        // The 60 ms more make 110 ms in total, past the end of the turn, so the final angle can be
        // compared without the wider tolerance used midway.
        EXPECT_DOUBLE_EQ(france->arrowAngle(), sign * std::numbers::pi / 2);
    }
}

enum class ChevronPoints { left, right, up, down };

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the enum's namespace.
// Failed comparisons then show a word instead of raw bytes.
void PrintTo(ChevronPoints points, std::ostream* out) {
    // Indexed by the enum's value, so the names must keep the order of the enumerators.
    constexpr const char* kNames[] = {"left", "right", "up", "down"};
    *out << kNames[static_cast<int>(points)];
}

// Where a chevron drawn in `box` points: to the side where its strokes meet, which spans the
// least across the other axis.
ChevronPoints chevronDirection(const QImage& shown, const QRect& box) {
    // The box's top left corner serves as the background sample, so the chevron must not reach
    // into it.
    const QColor ground = pixelAt(shown, box.left(), box.top());
    QRect ink;
    std::vector<QPoint> marks;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (nearColor(pixelAt(shown, x, y), ground, 60)) continue;
            marks.emplace_back(x, y);
            // Uniting with the initial null rectangle gives just the first pixel, and from there
            // the bounds grow to enclose every mark.
            ink |= QRect(x, y, 1, 1);
        }
    }
    // The spread across the other axis within two pixels of each edge of the ink.
    const auto spread = [&](auto inBand, auto across) {
        // The limits start inverted so that the first mark sets both. Each band lies along an edge
        // of the ink, so when the box holds ink there is at least one mark in it.
        int low = INT_MAX, high = INT_MIN;
        for (const QPoint& p : marks) {
            if (!inBand(p)) continue;
            low = std::min(low, across(p));
            high = std::max(high, across(p));
        }
        return high - low;
    };
    const auto x = [](const QPoint& p) { return p.x(); };
    const auto y = [](const QPoint& p) { return p.y(); };
    // Each band is two pixels deep. For a chevron pointing right, the left band holds both open
    // ends and might span 10 pixels in height, while the right band holds the tip and might span
    // 2.
    const int left = spread([&](const QPoint& p) { return p.x() <= ink.left() + 1; }, y);
    const int right = spread([&](const QPoint& p) { return p.x() >= ink.right() - 1; }, y);
    const int top = spread([&](const QPoint& p) { return p.y() <= ink.top() + 1; }, x);
    const int bottom = spread([&](const QPoint& p) { return p.y() >= ink.bottom() - 1; }, x);
    // The chevron lies along the axis whose two ends differ more. With spreads of 10 at the left
    // and 2 at the right, the difference of 8 beats the nearly equal top and bottom, and the
    // smaller spread names the side: right.
    if (std::abs(right - left) > std::abs(bottom - top)) {
        return left < right ? ChevronPoints::left : ChevronPoints::right;
    }
    return top < bottom ? ChevronPoints::up : ChevronPoints::down;
}

// A country's chevron points forward, in the reading direction, while closed and down once open,
// in both directions: pointing back it read as "go back" rather than "open".
TEST_F(LocationsWidgetTest, TheCountryChevronPointsForwardWhenClosedAndDownWhenOpen) {
    const struct {
        Qt::LayoutDirection direction;
        ChevronPoints closed;
    } cases[] = {{Qt::LeftToRight, ChevronPoints::right}, {Qt::RightToLeft, ChevronPoints::left}};
    for (const auto& c : cases) {
        view.reset();
        load(c.direction);
        const QRect rect = rowRect(Fixtures::france);
        const int side = 16;
        // QRect::right() is the last pixel inside, hence the added 1. In a row from 0 to 339 the
        // box covers 308 to 323 left to right and 16 to 31 right to left, which leaves 16 pixels
        // to the edge in both.
        const int boxLeft = c.direction == Qt::LeftToRight ? rect.right() + 1 - 16 - side : 16;
        const QRect box(boxLeft, rect.center().y() - side / 2, side, side);
        EXPECT_EQ(chevronDirection(picture(), box), c.closed) << c.direction;
        pane->expandItem(topItemOf(Fixtures::france), false);
        // Longer than the arrow's turn, so the picture shows it at rest.
        advance(200ms);
        EXPECT_EQ(chevronDirection(picture(), box), ChevronPoints::down) << c.direction;
    }
}

// A double-flag region's name starts where a pinned region's does, and both icons end on one line.
TEST(RegionRowPlaces, NamesInOneLineWhateverTheIcon) {
    // The places are computed from the row's rectangle alone, so this test needs no pane.
    const QRectF row(0, 0, 340, 44);
    const auto pin = RegionTableRowView::places(row, false);
    const auto doubleFlag = RegionTableRowView::places(row, true);
    EXPECT_EQ(doubleFlag.textStart, pin.textStart);
    EXPECT_EQ(doubleFlag.icon.right(), pin.icon.right());
    EXPECT_GT(doubleFlag.icon.width(), pin.icon.width());
    // The wider icon ends where the narrow one does, so its extra width grows to the left and must
    // not leave the row.
    EXPECT_GE(doubleFlag.icon.left(), 0);
    EXPECT_GE(pin.textStart - pin.icon.right(), 8) << "a gap between icon and name";
}

TEST_F(LocationsWidgetTest, ADisabledCountryIsPaintedAtHalfOpacityAndNeverHovered) {
    load();
    auto* germany = row<CountryTableRowView>(Fixtures::germany);
    ASSERT_NE(germany, nullptr);
    const QRect rect = rowRect(Fixtures::germany);
    // The flag's centre, before and after.
    const QPoint flag(16 + 15, rect.center().y());
    // The sample point is 31 pixels in: an inset of 16 plus half the width of a flag that is 60
    // pixels wide at ratio 2, so 30 on screen.
    const QColor bright = pixelAt(picture(), flag.x(), flag.y());
    germany->setEnabled(false);
    // Sent to the row after it is disabled, which has to ignore it; the second picture is taken
    // after this call.
    germany->mouseEntered();
    EXPECT_FALSE(germany->isHovered());
    const QColor faded = pixelAt(picture(), flag.x(), flag.y());
    const QColor ground = Palette::regularBlockColor();
    // Half opacity puts each channel midway between the flag and the row's background: 200 over
    // 240 gives 220. The tolerance of 6 takes up rounding and blending.
    for (const auto& [shown, half] : {std::pair{faded.red(), (bright.red() + ground.red()) / 2},
                                      std::pair{faded.green(), (bright.green() + ground.green()) / 2},
                                      std::pair{faded.blue(), (bright.blue() + ground.blue()) / 2}}) {
        EXPECT_NEAR(shown, half, 6) << rgbaText(bright) << " " << rgbaText(faded);
    }
}

}  // namespace
}  // namespace facetta_locations_test
