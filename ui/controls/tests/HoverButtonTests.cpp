/*
 * Drives a hover button with the real pointer and checks its painting, its hover state and the
 * star button built on the same idea. The pointer tests put one button in a window, move the
 * cursor in global coordinates and then let the event loop run, since hover changes arrive as
 * events. A test that needs a change waits for it, and one that expects no change drains the queue
 * before it looks. The star tests need no pointer: they set the hover flag directly and step a
 * virtual clock through the fades.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QWidget>
#include <chrono>

#include "facetta/ButtonCells.h"
#include "facetta/FavoriteButton.h"
#include "facetta/HoverButton.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::AttributedTextButtonCell;
using facetta::FavoriteButton;
using facetta::HoverButton;
using facetta::ImageName;
using namespace std::chrono_literals;

// A hover button that counts its paintings and the enter events it gets.
struct CountingHoverButton : HoverButton {
    using HoverButton::HoverButton;
    // The counter only grows, so a test takes a copy after the window has settled and compares
    // with it later.
    int paints = 0;
    int enters = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        // The base class still has to paint and to handle entering. Without the forwarding the
        // button under test would no longer behave like a plain HoverButton.
        HoverButton::paintEvent(event);
    }
    void enterEvent(QEnterEvent* event) override {
        ++enters;
        HoverButton::enterEvent(event);
    }
};

// A window holding one button at (20, 20), 80 × 30, and the pointer parked far from it.
struct Window {
    QWidget window;
    // Owned by the window as its Qt child, so it is never deleted here and is gone once the window
    // is destroyed.
    CountingHoverButton* button;

    explicit Window(std::unique_ptr<facetta::ButtonCell> cell) {
        // The pointer must be parked before the window is shown, or it might already rest on the
        // button and start the test hovered. The window covers 100 to 300 across and 100 to 200
        // down, so (900, 900) lies well outside it.
        QCursor::setPos(900, 900);
        window.setGeometry(100, 100, 200, 100);
        button = new CountingHoverButton(&window, std::move(cell));
        button->setGeometry(20, 20, 80, 30);
    }
    // In window coordinates the centre is (20 + 80 / 2, 20 + 30 / 2) = (60, 35). It is mapped to
    // the screen because QCursor works in global positions.
    QPoint buttonCentre() const { return window.mapToGlobal(QPoint(60, 35)); }
};

// Only for buttons built with an AttributedTextButtonCell: the result of the cast is used without
// a check.
bool hovered(const HoverButton& button) { return button.cellAs<AttributedTextButtonCell>()->isHovered(); }

TEST(HoverButton, PointerEnteringAndLeavingReachesAHoverableCell) {
    Window window(std::make_unique<AttributedTextButtonCell>());
    window.window.show();
    testbed_desktop::drainUi();
    EXPECT_FALSE(hovered(*window.button));
    QCursor::setPos(window.buttonCentre());
    // The cursor move reaches the button through the event loop, so the state is polled instead of
    // read at once.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return hovered(*window.button); }));
    const int paints = window.button->paints;
    // Still inside the 200 × 100 window, but outside the button, which spans 20 to 100 across and
    // 20 to 50 down. The pointer thus leaves the button without leaving the window.
    QCursor::setPos(window.window.mapToGlobal(QPoint(180, 90)));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !hovered(*window.button); }));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return window.button->paints > paints; }));
    // Asserted first because the next lines dereference it. The rectangle is in the button's own
    // coordinates, so it starts at (0, 0) and not at (20, 20).
    ASSERT_TRUE(window.button->hoverTrackingArea());
    EXPECT_EQ(window.button->hoverTrackingArea()->rect, QRectF(0, 0, 80, 30));
    EXPECT_EQ(window.button->hoverTrackingArea()->options, 0x81u);
}

TEST(HoverButton, PlainCellNeverRepaintsOnHover) {
    Window window(nullptr);
    window.window.show();
    // The first paint and whatever follows from showing the window must be over before the count
    // is copied, or they would be taken for hover repaints.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return window.button->paints > 0; }));
    testbed_desktop::drainUi();
    const int paints = window.button->paints;
    QCursor::setPos(window.buttonCentre());
    // Proves that the pointer really arrived. Without it an unchanged paint count could simply
    // mean that no hover took place.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return window.button->enters > 0; }));
    QCursor::setPos(900, 900);
    testbed_desktop::drainUi();
    EXPECT_EQ(window.button->paints, paints);
}

TEST(HoverButton, ShownUnderARestingPointerIsHoveredWithoutEnter) {
    Window window(std::make_unique<AttributedTextButtonCell>());
    // The pointer is placed before the window is shown, so it does not move afterwards. Hover must
    // then come from showing the button, which the zero enter count confirms.
    QCursor::setPos(window.buttonCentre());
    window.window.show();  // shows the button synchronously; no event has run yet
    EXPECT_EQ(window.button->enters, 0);
    EXPECT_TRUE(hovered(*window.button));
    // Moved away under a resting pointer, it is no longer hovered.
    window.button->move(120, 60);
    EXPECT_FALSE(hovered(*window.button));
}

TEST(FavoriteStar, ImageAndAlphaRules) {
    EXPECT_EQ(facetta::favoriteStarImage(false, false), ImageName::star);
    // The second flag alone changes nothing. It picks another image only once the first flag is
    // set.
    EXPECT_EQ(facetta::favoriteStarImage(false, true), ImageName::star);
    EXPECT_EQ(facetta::favoriteStarImage(true, false), ImageName::activeStar);
    EXPECT_EQ(facetta::favoriteStarImage(true, true), ImageName::selectedStar);
    EXPECT_EQ(facetta::favoriteStarAlpha(false), 0);
    EXPECT_EQ(facetta::favoriteStarAlpha(true), 1);
    EXPECT_EQ(facetta::favoriteHoverFade(false, true), (facetta::StarFade{.alpha = 1, .duration = 0.2}));
    EXPECT_EQ(facetta::favoriteHoverFade(false, false), (facetta::StarFade{.alpha = 0, .duration = 0.1}));
    // With the first flag set there is no fade at all, which is different from a fade to the
    // present alpha.
    EXPECT_EQ(facetta::favoriteHoverFade(true, true), std::nullopt);
}

// The favourite's star is filled opaque, so the row under it cannot muddy it: every pixel away from
// its outline is fully covered.
TEST(FavoriteStar, ActiveStarIsFilledOpaque) {
    const QImage star = facetta::Images::named(ImageName::activeStar).convertToFormat(QImage::Format_ARGB32);
    int inside = 0;
    // The outermost rows and columns are skipped so that the 3 × 3 block around a pixel stays
    // within the image.
    for (int y = 1; y + 1 < star.height(); ++y) {
        for (int x = 1; x + 1 < star.width(); ++x) {
            // The block includes the pixel itself. One neighbour with alpha below 64 of 255 is
            // enough to count the pixel as outline and skip it.
            bool surrounded = true;  // nothing faint around: not on the antialiased outline
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx)
                    surrounded = surrounded && qAlpha(star.pixel(x + dx, y + dy)) >= 64;
            }
            if (!surrounded) continue;
            ++inside;
            EXPECT_EQ(qAlpha(star.pixel(x, y)), 255) << x << ", " << y;
        }
    }
    // Guards against a pass without evidence: an empty or very thin picture would have no inner
    // pixels to check.
    EXPECT_GT(inside, 100);
}

TEST(FavoriteButton, HoverFadesTheStarInAndOut) {
    platform::ScopedVirtualClock clock;
    FavoriteButton button;
    EXPECT_EQ(button.alphaValue(), 0);
    // Addresses are compared, so this tells which of the button's own images is in use, not merely
    // that two pictures look alike.
    EXPECT_EQ(&button.image(), &button.star);
    button.setHovered(true);
    clock.advance(100ms);
    // 100 ms is half of the 0.2 s fade-in. The wide bounds ask only that the fade is under way and
    // leave its curve open.
    EXPECT_GT(button.alphaValue(), 0.1);
    EXPECT_LT(button.alphaValue(), 0.9);
    clock.advance(100ms);
    testbed_desktop::drainUi();
    EXPECT_DOUBLE_EQ(button.alphaValue(), 1);
    button.setHovered(false);
    // Fading out takes 0.1 s, so 50 ms is the halfway point here.
    clock.advance(50ms);
    EXPECT_GT(button.alphaValue(), 0.1);
    EXPECT_LT(button.alphaValue(), 0.9);
    clock.advance(50ms);
    testbed_desktop::drainUi();
    EXPECT_DOUBLE_EQ(button.alphaValue(), 0);
}

TEST(FavoriteButton, FavouriteIgnoresHoverAndUnfavouritingHidesAtOnce) {
    platform::ScopedVirtualClock clock;
    FavoriteButton button;
    button.setAltered(true);
    EXPECT_EQ(&button.image(), &button.alteredStar);
    EXPECT_EQ(button.alphaValue(), 1);
    button.setHovered(true);
    button.setHovered(false);
    EXPECT_EQ(button.alphaValue(), 1);
    // The target is checked beside the present value, so a fade that was started but has not moved
    // yet would be noticed too.
    EXPECT_EQ(button.targetAlphaValue(), 1);

    // Hovered and fading in when the mark goes: the plain star at 0, at once.
    FavoriteButton fading;
    fading.setHovered(true);
    // Stops the 0.2 s fade halfway, so that marking and unmarking meet a running animation.
    clock.advance(100ms);
    fading.setAltered(true);
    fading.setAltered(false);
    EXPECT_EQ(&fading.image(), &fading.star);
    EXPECT_EQ(fading.alphaValue(), 0);
    // As long as a whole fade-in. Had the earlier fade survived, the alpha would have risen from 0
    // by now.
    clock.advance(200ms);
    testbed_desktop::drainUi();
    EXPECT_EQ(fading.alphaValue(), 0) << "no fade runs on until the next hover change";
}

TEST(FavoriteButton, SelectionChangesTheImageOnly) {
    FavoriteButton button;
    // Set while the button is not altered, the flag has no visible effect yet, but it is
    // remembered and decides the image as soon as setAltered(true) follows.
    button.setShoudUseSelected(true);
    EXPECT_EQ(&button.image(), &button.star);
    EXPECT_EQ(button.alphaValue(), 0);
    button.setAltered(true);
    EXPECT_EQ(&button.image(), &button.selectedStar);
    button.setShoudUseSelected(false);
    EXPECT_EQ(&button.image(), &button.alteredStar);
    EXPECT_EQ(button.alphaValue(), 1);
    button.setShoudUseSelected(true);
    EXPECT_EQ(&button.image(), &button.selectedStar);
}

}  // namespace
