/*
 * Checks the arithmetic that places title buttons, then the window that uses it, then the
 * borderless window that closes on input elsewhere. The placement test works on plain rectangles
 * and needs no window; the window test expects the same positions at a width of 400, so a change
 * of margin touches both tables. The borderless tests share a fixture that builds its two windows
 * afresh for each test. They drive them with QTest events and a hand-emitted signal, all inside
 * this process.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "ViewsTestSupport.h"
#include "facetta/BorderlessWindow.h"
#include "facetta/MovableButtonsWindow.h"
#include "facetta/TitleButtonsPlacement.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using views_test::kFacetta;
using views_test::ScopedLayoutDirection;

using facetta::BorderlessWindow;
using facetta::MovableButtonsWindow;

// Buttons 14 wide and 16 high on one line; xs that are 20 apart leave gaps of 6.
std::vector<QRectF> framesAt(std::initializer_list<qreal> xs) {
    std::vector<QRectF> frames;
    for (const qreal x : xs) frames.emplace_back(x, 0, 14, 16);
    return frames;
}

std::vector<qreal> xsOf(const std::vector<QPointF>& origins) {
    std::vector<qreal> xs;
    for (const QPointF& origin : origins) xs.push_back(origin.x());
    return xs;
}

TEST(TitleButtonsPlacement, MeasuredOnceThenPlacedAtTheLeadingMargin) {
    const auto frames = framesAt({7, 27, 47});
    // For xs 7, 27 and 47 in a bar 400 wide: the start is the first left edge, the end is 47 + 14
    // = 61, the shift is 400 - 7 = 393, and the offsets count from the start.
    const auto measure = facetta::measureTitleButtons(frames, 400);
    EXPECT_EQ(measure, (facetta::TitleButtonsMeasure{.startPoint = 7, .endPoint = 61, .rtlShift = 393,
                                                     .buttonLeadingOffsets = {0, 20, 40}}));
    struct Case {
        const char* name;
        std::vector<QRectF> frames;
        bool barRightToLeft;
        bool interfaceRightToLeft;
        std::vector<qreal> xs;
    };
    // Left to right, the offsets are added to a margin of 20. In a right-to-left interface three
    // buttons span 54, so the group starts at 393 - 20 - 54 = 319 and its outer two change places,
    // giving 359, 339, 319. Two buttons span 34, start at 393 - 20 - 34 = 339 and keep their
    // order.
    const Case cases[] = {
        {.name = "left to right", .frames = frames, .barRightToLeft = false, .interfaceRightToLeft = false,
         .xs = {20, 40, 60}},
        {.name = "left-to-right bar in a right-to-left interface: close and zoom trade",
         .frames = frames, .barRightToLeft = false, .interfaceRightToLeft = true, .xs = {359, 339, 319}},
        {.name = "right-to-left bar, measured where it put them", .frames = framesAt({379, 359, 339}),
         .barRightToLeft = true, .interfaceRightToLeft = true, .xs = {359, 339, 319}},
        {.name = "two buttons trade nothing", .frames = framesAt({7, 27}), .barRightToLeft = false,
         .interfaceRightToLeft = true, .xs = {339, 359}},
        {.name = "no buttons", .frames = {}, .barRightToLeft = false, .interfaceRightToLeft = true, .xs = {}},
    };
    // The frames are measured and placed at the same width, 400. With no buttons the origins must
    // come back empty, and the check of y has nothing to run over.
    for (const auto& each : cases) {
        const auto origins = facetta::placeTitleButtons(facetta::measureTitleButtons(each.frames, 400), each.frames,
                                                        400, each.barRightToLeft, each.interfaceRightToLeft);
        EXPECT_EQ(xsOf(origins), each.xs) << each.name;
        for (const QPointF& origin : origins) EXPECT_EQ(origin.y(), -1.5) << each.name;
    }
}

std::vector<int> buttonXs(const MovableButtonsWindow& window) {
    std::vector<int> xs;
    for (const auto* button : window.buttons()) xs.push_back(button->x());
    return xs;
}

// Widening the window by 100 moves right-to-left buttons by 100 and leaves left-to-right ones
// where they were, since each group keeps to its leading side.
TEST(MovableButtonsWindow, OwnBarPlacesItsButtonsOnEveryLayoutPass) {
    struct Case {
        Qt::LayoutDirection direction;
        std::vector<int> at400;
        std::vector<int> at500;
    };
    for (const auto& each : {Case{Qt::LeftToRight, {20, 40, 60}, {20, 40, 60}},
                             Case{Qt::RightToLeft, {359, 339, 319}, {459, 439, 419}}}) {
        // Declared before the window, so that the window is both built and destroyed under this
        // direction.
        ScopedLayoutDirection direction(each.direction);
        MovableButtonsWindow window(std::make_unique<QWidget>());
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        window.resize(400, 300);
        window.show();
        EXPECT_EQ(buttonXs(window), each.at400);
        for (const auto* button : window.buttons()) EXPECT_EQ(button->y(), 6);  // centred in the 28 bar
        // Kept to show that the second layout pass reuses the first measurement: measuring the
        // already moved buttons again would give other numbers.
        const auto measured = window.measure();
        window.resize(500, 300);
        EXPECT_EQ(buttonXs(window), each.at500);
        EXPECT_EQ(window.measure(), measured);
        // The content fills the whole window, with the bar lying over its top 28 pixels instead of
        // pushing it down.
        EXPECT_EQ(window.content()->geometry(), window.rect());
        EXPECT_EQ(window.titleBar()->geometry(), QRect(0, 0, 500, 28));
    }
}

// Close, minimise and zoom are red, amber and green discs, not three alike: a pixel inside each
// disc, clear of where a glyph may be drawn, shows its colour.
TEST(MovableButtonsWindow, ButtonsShowTheirOwnColours) {
    facetta::MovableButtonsWindow window(std::make_unique<QWidget>());
    window.resize(240, 80);
    window.show();
    testbed_desktop::drainUi();
    struct Case {
        facetta::TitleBarButton::Kind kind;
        int minimumHue;
        int maximumHue;
    };
    const Case cases[] = {{facetta::TitleBarButton::Kind::close, 0, 15},
                          {facetta::TitleBarButton::Kind::minimize, 30, 50},
                          {facetta::TitleBarButton::Kind::zoom, 110, 140}};
    // The cases are looked up by button position, so they must stand in the order of buttons(),
    // and a further button would need a row of its own.
    for (std::size_t i = 0; i < window.buttons().size(); ++i) {
        auto* button = window.buttons()[i];
        ASSERT_EQ(button->kind(), cases[i].kind);
        const QImage image = button->grab().toImage();
        const QColor middle = testbed_desktop::pixelAt(image, image.width() / 2 + 4, image.height() / 2 - 1);
        EXPECT_TRUE(testbed_desktop::nearColor(middle, facetta::titleBarButtonFill(cases[i].kind), 8))
            << i << ": " << testbed_desktop::rgbaText(middle);
        // Comparing with titleBarButtonFill alone would still pass if those fills were wrong or
        // alike, so the hue ranges pin the colours independently. The saturation bound rules out
        // near-greys, whose hue says little.
        EXPECT_GE(middle.hsvHue(), cases[i].minimumHue) << i;
        EXPECT_LE(middle.hsvHue(), cases[i].maximumHue) << i;
        EXPECT_GT(middle.hsvSaturation(), 128) << i;
    }
}

// The window is sized but not shown, so these values must be right before it first appears. The
// layout rectangle is what the bar leaves: 575 - 28 = 547. A plain widget has no such bar and
// gives 0.
TEST(MovableButtonsWindow, TitlebarHeightIsWhatItsOwnBarCovers) {
    MovableButtonsWindow movable(std::make_unique<QWidget>());
    movable.resize(370, 575);
    QWidget plain;
    EXPECT_EQ(facetta::titlebarHeight(movable), 28);
    EXPECT_EQ(movable.contentLayoutRect(), QRect(0, 28, 370, 547));
    EXPECT_EQ(facetta::titlebarHeight(plain), 0);
}

// A shown borderless window over a button, and another window of ours with a button and a field.
class Borderless : public ::testing::Test {
protected:
    void SetUp() override {
        auto content = std::make_unique<QPushButton>(QStringLiteral("inside"));
        // The pointer is taken before the content is moved into the window, and stays good while
        // the window lives.
        inside = content.get();
        // Passes flags that differ from the window's own, so that the first test can see them
        // replaced.
        window = std::make_unique<BorderlessWindow>(std::move(content), Qt::Window | Qt::WindowTitleHint);
        other.resize(200, 100);
        otherButton = new QPushButton(QStringLiteral("other"), &other);
        otherField = new QLineEdit(&other);
        otherField->move(0, 50);
        other.show();
        window->resize(120, 60);
        window->show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QWidget other;
    QPushButton* otherButton = nullptr;
    QLineEdit* otherField = nullptr;
    QPushButton* inside = nullptr;
    std::unique_ptr<BorderlessWindow> window;
};

TEST_F(Borderless, IsAFramelessTranslucentToolWhateverFlagsWereGiven) {
    EXPECT_EQ(window->windowFlags(), Qt::Tool | Qt::FramelessWindowHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window->content(), inside);
    EXPECT_EQ(inside->window(), window.get());
}

TEST_F(Borderless, AClickInsideKeepsItOpenAndReachesItsControls) {
    QSignalSpy clicked(inside, &QPushButton::clicked);
    QTest::mouseClick(inside, Qt::LeftButton);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(clicked.count(), 1);
}

// The click that closes the window must not also press the button under it. The spy counts across
// both clicks, so 1 at the end means that just the second got through.
TEST_F(Borderless, AClickInAnotherWindowClosesItAndIsSwallowed) {
    QSignalSpy clicked(otherButton, &QPushButton::clicked);
    QTest::mouseClick(otherButton, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(clicked.count(), 0);
    // Closed, it leaves input alone.
    QTest::mouseClick(otherButton, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

// Unlike a click, the key both closes the window and still types its letter into the field.
TEST_F(Borderless, AKeyPressElsewhereClosesItAndIsDelivered) {
    QTest::keyClick(otherField, Qt::Key_A);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(otherField->text(), QStringLiteral("a"));
}

TEST_F(Borderless, ClosesWhenTheProgramStopsBeingActive) {
    // Emitting the signal by hand runs its handlers without changing the real application state.
    // The active state comes first, to show that a state signal as such does not close the window.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(window->isVisible());
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
