#include <gtest/gtest.h>

#include <QDir>
#include <QImageReader>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "facetta/CountryResolver.h"
#include "facetta/FlagPicture.h"
#include "facetta/FrameworkBundle.h"
#include "testbed_desktop/PixelProbe.h"

namespace {

using facetta::CountryResolver;
using testbed_desktop::nearColor;
using testbed_desktop::pixelAt;
using testbed_desktop::rgbaText;

// The bundle's picture itself, scaled to the flags' size.
QImage asset(const std::string& code) {
    QImageReader reader(
        QString::fromStdString(facetta::frameworkBundle()->path(code, "png", "flags")->string()));
    reader.setScaledSize(QSize(60, 45));
    return reader.read();
}

// The largest difference of one channel between two pictures of one size, both premultiplied.
int largestDifference(const QImage& first, const QImage& second) {
    const QImage a = first.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// The build prepares every flag of the package (flagPicture); reading a prepared one gives the
// picture that reading the package's own would give, to a unit of rounding in the pixels that
// are partly transparent (a PNG keeps colours unpremultiplied).
TEST(CountryResolver, PreparedFlagsAreThePackagesPicturesCutAndScaled) {
    const QDir package(QStringLiteral("/usr/share/iso-flags-png-320x240"));
    const QStringList names = package.entryList({QStringLiteral("??.png")}, QDir::Files);
    ASSERT_GT(names.size(), 200);
    for (const QString& name : names) {
        const std::string code = name.left(2).toUpper().toStdString();
        const auto prepared = facetta::frameworkBundle()->path(code, "png", "flags");
        ASSERT_TRUE(prepared) << code;
        // Small on disk: the list decodes no more than it shows.
        EXPECT_EQ(QImageReader(QString::fromStdString(prepared->string())).size(), facetta::kFlagPixels)
            << code;
        const QImage fromPackage = facetta::flagPicture(QImageReader(package.filePath(name)).read());
        const QImage fromBundle =
            facetta::flagPicture(QImageReader(QString::fromStdString(prepared->string())).read());
        ASSERT_EQ(fromBundle.size(), facetta::kFlagPixels) << code;
        ASSERT_EQ(fromPackage.size(), facetta::kFlagPixels) << code;
        EXPECT_LE(largestDifference(fromPackage, fromBundle), 1) << code;
    }
}

TEST(CountryResolver, CodesWithoutAFlagOrLeavingTheFlagsFolderGiveNone) {
    for (const std::string code : {"QQ", "", "de", "../images/Pin", "flags/DE"}) {
        EXPECT_FALSE(CountryResolver::flag(code)) << code;
        EXPECT_FALSE(CountryResolver::regionFlag(code)) << code;
    }
}

TEST(CountryResolver, FlagsAreSmallAtRatioTwoAndRingedInWhiteExceptTheDoubleVPNCountry) {
    struct Case {
        std::string code;
        bool ringed;
    };
    for (const Case& c : {Case{.code = "DE", .ringed = true}, Case{.code = "A1", .ringed = false}}) {
        const auto flag = CountryResolver::flag(c.code);
        ASSERT_TRUE(flag) << c.code;
        EXPECT_EQ(flag->size(), QSize(60, 45)) << c.code;
        EXPECT_EQ(flag->devicePixelRatio(), 2) << c.code;
        // The ring passes through the top edge's middle; there both flags are dark.
        const QColor top = pixelAt(*flag, 30, 1);
        EXPECT_TRUE(c.ringed ? nearColor(top, Qt::white, 40) : !nearColor(top, Qt::white, 60))
            << c.code << " " << rgbaText(top);
        // Inside the ring, the flag itself.
        EXPECT_TRUE(nearColor(pixelAt(*flag, 30, 22), pixelAt(asset(c.code), 30, 22), 8)) << c.code;
    }
}

// The packaged flags have a transparent margin with rounded corners. The flag fills the oval the
// ring is drawn along: just inside the ring there is flag all around, just outside nothing.
TEST(CountryResolver, TheRingIsTheRimOfAFlagCutToTheInscribedOval) {
    for (const std::string code : {"DE", "A1"}) {
        const auto flag = CountryResolver::flag(code);
        ASSERT_TRUE(flag) << code;
        const QPointF centre(30, 22.5);
        for (int step = 0; step < 16; ++step) {
            const double angle = step * M_PI / 8;
            const auto onOval = [&](double inset) {
                return QPointF(centre.x() + (30 - inset) * std::cos(angle),
                               centre.y() + (22.5 - inset) * std::sin(angle))
                    .toPoint();
            };
            const QPoint inside = onOval(3.5);
            EXPECT_GT(pixelAt(*flag, inside.x(), inside.y()).alpha(), 200) << code << " at " << step;
            const QPoint outside = onOval(-3);
            if (QRect(0, 0, 60, 45).contains(outside)) {
                EXPECT_EQ(pixelAt(*flag, outside.x(), outside.y()).alpha(), 0) << code << " at " << step;
            }
        }
        // The corners of the picture are outside the oval.
        for (const QPoint corner : {QPoint(6, 6), QPoint(53, 6), QPoint(6, 38), QPoint(53, 38)}) {
            EXPECT_EQ(pixelAt(*flag, corner.x(), corner.y()).alpha(), 0) << code;
        }
    }
}

TEST(CountryResolver, DoubleFlagPlacementIsYUpWithTheFrontTwoThirdsUpAndRight) {
    const auto placement = facetta::doubleFlagPlacement(QSizeF(30, 30), QSizeF(30, 30));
    EXPECT_EQ(placement.size, QSizeF(50, 50));
    EXPECT_EQ(placement.back, QRectF(0, 0, 30, 30));
    EXPECT_EQ(placement.front, QRectF(20, 20, 30, 30));
}

TEST(CountryResolver, DoubleFlagShowsTheFrontTopRightOverTheFadedBackBottomLeft) {
    const auto front = CountryResolver::flag("NL");
    const auto back = CountryResolver::flag("DE");
    const auto both = CountryResolver::doubleFlag("NL", "DE");
    ASSERT_TRUE(front && back && both);
    EXPECT_EQ(both->size(), QSize(60 + 40, 45 + 30));
    EXPECT_EQ(both->devicePixelRatio(), 2);
    // Inside each flag's upper-right or lower-left part (the package's flags have rounded corners).
    const QColor topRight = pixelAt(*both, 40 + 45, 10);
    EXPECT_TRUE(nearColor(topRight, pixelAt(*front, 45, 10), 8)) << rgbaText(topRight);
    QColor faded = pixelAt(*back, 12, 36);
    faded.setAlpha(128);
    const QColor bottomLeft = pixelAt(*both, 12, 30 + 36);
    EXPECT_TRUE(nearColor(bottomLeft, faded, 8)) << rgbaText(bottomLeft) << " for " << rgbaText(faded);

    EXPECT_FALSE(CountryResolver::doubleFlag("NL", "QQ"));
    EXPECT_FALSE(CountryResolver::doubleFlag("QQ", "NL"));
}

TEST(CountryResolver, EveryRegionOfACountrySharesOneImage) {
    std::set<qint64> buffers;
    for (int region = 0; region < 5000; ++region) {
        const std::string code = region % 2 == 0 ? "FR" : "ES";
        buffers.insert(CountryResolver::flag(code)->cacheKey());
        buffers.insert(CountryResolver::regionFlag(code)->cacheKey());
        buffers.insert(CountryResolver::doubleFlag(code, "SE")->cacheKey());
    }
    EXPECT_EQ(buffers.size(), 6U);
}

TEST(CountryResolver, ThreadsAskingFirstAllGetTheSameImage) {
    constexpr int kThreads = 4;
    std::vector<qint64> buffers(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back(
            [&buffers, thread] { buffers[thread] = CountryResolver::regionFlag("IT")->cacheKey(); });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::set<qint64>(buffers.begin(), buffers.end()).size(), 1U);
}

}  // namespace
