/*
 * Checks the pure arithmetic behind the root window's resize: where the new frame lies and how
 * long the change takes. No window or clock is needed, as both functions work from plain
 * rectangles and sizes.
 */
#include <gtest/gtest.h>

#include "facetta/RootGeometry.h"

namespace {

TEST(RootGeometry, TheTopStaysAndTheWindowStaysCentredOnTheScreen) {
    const QRectF screen(0, 0, 1280, 1000);  // y up
    struct Case {
        const char* name;
        QRectF frame;
        QSizeF size;
        QRectF available;
        QRectF target;
    };
    // With y up the top is y plus height: 300 + 575 = 875, so a height of 400 gives y 475. At the
    // right edge the centre 910 + 185 = 1095 would put the frame at 740 to 1450; it moves back to
    // 1280 - 710 = 570. An empty screen rectangle means no such limit, hence -170.
    const Case cases[] = {
        {"grows", {500, 300, 370, 575}, {710, 575}, screen, {330, 300, 710, 575}},
        {"shrinks", {330, 300, 710, 575}, {370, 575}, screen, {500, 300, 370, 575}},
        {"half points", {500, 300, 371, 575}, {710, 575}, screen, {330.5, 300, 710, 575}},
        {"lower", {500, 300, 370, 575}, {370, 400}, screen, {500, 475, 370, 400}},
        {"from the left edge", {0, 300, 370, 575}, {710, 575}, screen, {0, 300, 710, 575}},
        {"from the right edge", {910, 300, 370, 575}, {710, 575}, screen, {570, 300, 710, 575}},
        {"from a window over the top edge", {500, 500, 370, 575}, {710, 575}, screen, {330, 425, 710, 575}},
        {"without a screen", {0, 300, 370, 575}, {710, 575}, {}, {-170, 300, 710, 575}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(facetta::rootTargetFrame(each.frame, each.size, each.available), each.target);
    }
}

TEST(RootGeometry, ResizeTimeFollowsTheLargerChange) {
    // The expected times fit 750 points a second: 340 / 750 = 0.4533, and below, the height's 300
    // outweighs the width's 30, giving 0.4.
    EXPECT_NEAR(facetta::rootResizeDuration({370, 575}, {710, 575}), 0.4533, 1e-4);
    EXPECT_NEAR(facetta::rootResizeDuration({710, 575}, {370, 575}), 0.4533, 1e-4);
    EXPECT_NEAR(facetta::rootResizeDuration({370, 575}, {400, 275}), 0.4, 1e-9);
    EXPECT_EQ(facetta::rootResizeDuration({370, 575}, {370, 575}), 0);
}

}  // namespace
