#include <gtest/gtest.h>

#include "facetta/RootGeometry.h"

namespace {

TEST(RootGeometry, TheTopStaysAndTheWindowStaysCentred) {
    struct Case {
        QRectF frame;
        QSizeF size;
        QRectF target;
    };
    const Case cases[] = {
        {{500, 300, 370, 575}, {710, 575}, {330, 300, 710, 575}},
        {{330, 300, 710, 575}, {370, 575}, {500, 300, 370, 575}},
        {{500, 300, 371, 575}, {710, 575}, {330.5, 300, 710, 575}},
        {{500, 300, 370, 575}, {370, 400}, {500, 475, 370, 400}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(facetta::rootTargetFrame(each.frame, each.size), each.target);
    }
}

TEST(RootGeometry, ResizeTimeFollowsTheLargerChange) {
    EXPECT_NEAR(facetta::rootResizeDuration({370, 575}, {710, 575}), 0.4533, 1e-4);
    EXPECT_NEAR(facetta::rootResizeDuration({710, 575}, {370, 575}), 0.4533, 1e-4);
    EXPECT_NEAR(facetta::rootResizeDuration({370, 575}, {400, 275}), 0.4, 1e-9);
    EXPECT_EQ(facetta::rootResizeDuration({370, 575}, {370, 575}), 0);
}

}  // namespace
