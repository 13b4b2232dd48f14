/*
 * Checks by pixel that a separator has its full colour in the middle and fades towards both ends,
 * either to transparent or to a given background. Each case makes a separator, sets its colours,
 * gives it a size and lets the layout run before drawing it, since the two halves get their places
 * only then. A second test removes one half and expects setup to stop.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "facetta/GradientSeparator.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::CustomContentView;
using facetta::GradientSeparator;

QImage renderSeparator(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Drawing the children alone leaves out the window background, which would otherwise fill the
    // transparent ends and hide their alpha.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(GradientSeparator, FadesIntoTheBackgroundAtBothEnds) {
    struct Case {
        const char* name;
        std::optional<QColor> background;
        QColor edge;
    };
    const Case cases[] = {
        {"no background: transparent ends", std::nullopt, Qt::transparent},
        {"background at both ends", QColor(Qt::blue), Qt::blue},
    };
    for (const auto& each : cases) {
        std::unique_ptr<GradientSeparator> separator(CustomContentView::create<GradientSeparator>());
        ASSERT_TRUE(separator->leftGradient && separator->rightGradient) << each.name;
        separator->setup(Qt::red, each.background);
        separator->resize(200, 4);
        testbed_desktop::drainUi();  // the content's layout runs
        const QImage image = renderSeparator(*separator);
        // The first and last of 200 columns. A pixel's centre lies half a point inside the edge,
        // so the colour is already slightly mixed and needs a tolerance.
        for (const int x : {0, 199}) {
            const QColor end = image.pixelColor(x, 2);
            // A transparent end is judged by its alpha alone.
            const bool near =
                each.edge.alpha() == 0 ? end.alpha() <= 8 : testbed_desktop::nearColor(end, each.edge, 8);
            EXPECT_TRUE(near) << each.name << " at " << x << ": " << testbed_desktop::rgbaText(end);
        }
        // The columns on either side of the seam, where the two gradients meet in the full colour.
        for (const int x : {99, 100}) {
            const QColor middle = image.pixelColor(x, 2);
            EXPECT_TRUE(testbed_desktop::nearColor(middle, Qt::red, 8))
                << each.name << ": " << testbed_desktop::rgbaText(middle);
        }
        // QRect's right() is the last column inside, so 99 + 1 = 100 means the halves touch with
        // neither a gap nor an overlap.
        EXPECT_EQ(separator->leftGradient->geometry().right() + 1,
                  separator->rightGradient->geometry().left());
    }
}

TEST(GradientSeparator, SetupNeedsBothHalves) {
    std::unique_ptr<GradientSeparator> separator(CustomContentView::create<GradientSeparator>());
    // Deleting the widget leaves its outlet empty, as if it had never been connected.
    delete separator->rightGradient.data();
    EXPECT_DEATH(separator->setup(Qt::red), "outlet rightGradient is not connected");
}

}  // namespace
