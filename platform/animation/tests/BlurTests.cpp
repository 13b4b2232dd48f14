#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>

#include "platform/animation/Blur.h"

namespace {

QImage mask(int width, int height, int fill) {
    QImage image(width, height, QImage::Format_Alpha8);
    image.fill(fill);
    return image;
}

int at(const QImage& image, int x, int y) { return image.constScanLine(y)[x]; }

// Widths that are not a multiple of four leave padding at the end of each line; sigmas whose boxes
// reach past the image clamp at its edges.
TEST(Blur, AnEvenMaskStaysEvenAtEverySizeAndSigma) {
    for (const int width : {1, 3, 7, 64}) {
        for (const int height : {1, 5, 33}) {
            for (const double sigma : {0.5, 3.0, 40.0}) {
                QImage image = mask(width, height, 173);
                platform::blurAlpha(image, sigma);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        ASSERT_EQ(at(image, x, y), 173) << width << "x" << height << " sigma " << sigma;
                    }
                }
            }
        }
    }
}

// One lit pixel in the middle spreads alike to the left and right, and up and down, fading
// outwards, and keeps about its weight.
TEST(Blur, ASpotSpreadsEvenlyAndFades) {
    constexpr int kSide = 41;
    constexpr int kMiddle = kSide / 2;
    QImage image = mask(kSide, kSide, 0);
    image.scanLine(kMiddle)[kMiddle] = 255;
    platform::blurAlpha(image, 2.5);
    int total = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            total += at(image, x, y);
            EXPECT_EQ(at(image, x, y), at(image, kSide - 1 - x, y)) << x << "," << y;
            EXPECT_EQ(at(image, x, y), at(image, x, kSide - 1 - y)) << x << "," << y;
        }
    }
    for (int step = kMiddle; step + 1 < kSide; ++step) {
        EXPECT_GE(at(image, step, kMiddle), at(image, step + 1, kMiddle)) << step;
        EXPECT_GE(at(image, kMiddle, step), at(image, kMiddle, step + 1)) << step;
    }
    EXPECT_GT(at(image, kMiddle, kMiddle), 0);
    EXPECT_NEAR(total, 255, 40);  // rounding of each pass, no loss at the edges this far away
}

// A lit left half: the edge's values repeat past the image, so the columns far from the border
// keep their value and every row blurs alike.
TEST(Blur, EdgesRepeatTheirValues) {
    QImage image = mask(30, 9, 0);
    for (int y = 0; y < image.height(); ++y) std::fill_n(image.scanLine(y), 15, 255);
    platform::blurAlpha(image, 2.0);
    for (int y = 0; y < image.height(); ++y) {
        EXPECT_EQ(at(image, 0, y), 255);
        EXPECT_EQ(at(image, 29, y), 0);
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(at(image, x, y), at(image, x, 0)) << x << "," << y;
    }
    EXPECT_GT(at(image, 14, 0), at(image, 15, 0));
    EXPECT_GT(at(image, 15, 0), 0);
    EXPECT_LT(at(image, 14, 0), 255);
}

}  // namespace
