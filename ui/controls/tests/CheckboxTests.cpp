/*
 * Checks how a check box shows its mark, from the plain tables of looks and animations up to
 * rendered pixels, and how a toggle button swaps its images. The mark is a layer read through
 * onLayer(): the tests change the state by code or click, then compare that layer's identity,
 * contents, position and running animation. Timed checks run on a virtual clock, so a growing mark
 * can be measured at exact moments. The palette and the layout direction belong to the whole
 * application, so tests that change them put them back for those that follow.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>

#include "facetta/Checkbox.h"
#include "facetta/Palette.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::Checkbox;
using facetta::ControlStateValue;
using facetta::kCheckboxAppearKey;
using CheckboxStyle = facetta::Checkbox::Style;
using namespace std::chrono_literals;

// Reads the presentation, the values at the current moment of a running animation, where model()
// gives the values the layer was set to. One axis is enough, as the animated key path scales x and
// y together.
double scaleOf(const platform::Layer& layer) { return layer.presentation().transform.scaleX; }

// Each row pairs a style with its box image, its mark image, whether the mark takes the accent
// colour and whether it fades in as well as grows. The styles that don't fade have a single basic
// animation; the fading one has a group.
TEST(Checkbox, StyleLooksAndAppearAnimations) {
    struct Case {
        CheckboxStyle style;
        facetta::CheckboxImage box;
        facetta::CheckboxImage mark;
        bool accented;
        bool fades;
    };
    const Case cases[] = {
        {CheckboxStyle::gradientCheckbox, facetta::ImageName::emptyCheckbox,
         facetta::ImageName::checkboxArrow, true, false},
        {CheckboxStyle::whiteCheckbox, facetta::ImageName::emptyCheckbox, facetta::ImageName::checkboxArrow,
         false, false},
        {CheckboxStyle::radio, std::string_view("radio"), std::string_view("radioActive"), true, false},
        {CheckboxStyle::regularCheckbox, facetta::ImageName::emptyCheckbox,
         facetta::ImageName::regularCheckbox, false, true},
    };
    for (const auto& each : cases) {
        const auto look = Checkbox::look(each.style);
        const int raw = platform::rawValue(each.style);
        EXPECT_EQ(look.boxImage, each.box) << raw;
        EXPECT_EQ(look.markImage, each.mark) << raw;
        EXPECT_EQ(look.accentedMark, each.accented) << raw;
        const auto animation = Checkbox::appearAnimation(each.style);
        // In a group the scale animation comes first, so the same four checks serve both shapes.
        // The reference points into the local animation, which outlives it.
        const platform::Animation& scale = each.fades ? animation.animations.at(0) : animation;
        EXPECT_EQ(scale.keyPath, "transform.scale.xy") << raw;
        EXPECT_EQ(scale.from, platform::AnimationValue(0.2)) << raw;
        EXPECT_EQ(scale.to, platform::AnimationValue(1.0)) << raw;
        EXPECT_EQ(scale.duration, 0.2) << raw;
        if (each.fades) {
            // These two are assertions because the lines after them index the second member, which
            // exists only if the group has two.
            ASSERT_EQ(animation.kind, platform::Animation::Kind::group);
            ASSERT_EQ(animation.animations.size(), 2u);
            EXPECT_EQ(animation.animations[1].keyPath, "opacity");
            EXPECT_EQ(animation.animations[1].from, platform::AnimationValue(0.0));
            EXPECT_EQ(animation.animations[1].to, platform::AnimationValue(1.0));
            EXPECT_EQ(animation.animations[1].duration, 0.2);
        } else {
            EXPECT_EQ(animation.kind, platform::Animation::Kind::basic) << raw;
        }
    }
}

// Runs every style through three ways to reach the on state. A state set before the first show
// gives a full-size mark with no animation; a click or a call after the show gives one that grows
// from 0.2 to 1 over 0.2 s.
TEST(Checkbox, MarkAppearsByStateAndWhen) {
    enum class When { beforeFirstShow, byClick, byCode };
    for (const CheckboxStyle style : platform::allCases<CheckboxStyle>()) {
        for (const When when : {When::beforeFirstShow, When::byClick, When::byCode}) {
            // Names the combination in failure messages: the raw style, a slash and the way as a
            // number, so an ending of "/1" means by click.
            const auto label =
                std::to_string(platform::rawValue(style)) + "/" + std::to_string(static_cast<int>(when));
            // Declared before the check box so that it outlives it, and created anew per
            // combination, so each animation is timed from its own start.
            platform::ScopedVirtualClock clock;
            QCursor::setPos(900, 900);
            Checkbox checkbox;
            checkbox.setBuilderStyle(platform::rawValue(style));
            checkbox.setText("Block ads");
            checkbox.setGeometry(0, 0, 160, 24);
            if (when == When::beforeFirstShow) checkbox.setState(ControlStateValue::on);
            EXPECT_FALSE(checkbox.onLayer()) << label << ": no mark before the first layout";
            checkbox.show();
            // The point is 8 from the left edge, where the box lies, and halfway down the 24 pixel
            // height.
            if (when == When::byClick) QTest::mouseClick(&checkbox, Qt::LeftButton, {}, QPoint(8, 12));
            if (when == When::byCode) checkbox.setState(ControlStateValue::on);
            EXPECT_EQ(checkbox.state(), ControlStateValue::on) << label;
            const auto mark = checkbox.onLayer();
            // An assertion, since the checks below go through mark.
            ASSERT_TRUE(mark) << label;
            EXPECT_FALSE(mark->contents.isNull()) << label;
            const QRectF box = checkbox.cell().imageRect(QRectF(checkbox.rect()));
            EXPECT_EQ(mark->model().bounds.size(), box.size()) << label;
            // Layer coordinates count y upwards and widget coordinates downwards, so the centre is
            // flipped within the height of 24. A centre at y 10 in the widget would lie at 14 in
            // the layer.
            EXPECT_EQ(mark->model().position, QPointF(box.center().x(), 24 - box.center().y())) << label;
            const platform::Animation* appear = mark->animation(kCheckboxAppearKey);
            if (when == When::beforeFirstShow) {
                EXPECT_EQ(appear, nullptr) << label << ": shown at the first layout without animation";
                EXPECT_NEAR(scaleOf(*mark), 1, 1e-9) << label;
                // There is no animation to follow in this case, so the timed checks are skipped.
                continue;
            }
            ASSERT_NE(appear, nullptr) << label;
            EXPECT_NEAR(scaleOf(*mark), 0.2, 1e-9) << label;
            clock.advance(100ms);
            // Halfway through the time the scale is halfway between its ends: 0.2 + 0.5 * 0.8 =
            // 0.6.
            EXPECT_NEAR(scaleOf(*mark), 0.6, 1e-6) << label;
            if (style == CheckboxStyle::regularCheckbox) {
                // The one style that also fades: opacity runs from 0 to 1 over the same 0.2 s, so
                // it stands at 0.5 here.
                EXPECT_NEAR(mark->presentation().opacity, 0.5, 1e-6) << label;
            }
            clock.advance(100ms);
            testbed_desktop::drainUi();
            EXPECT_NEAR(scaleOf(*mark), 1, 1e-9) << label;
        }
    }
}

// Follows the identity of the mark layer through the state changes. Mixed keeps whatever is there:
// the mark after on, nothing after off. Off takes the layer away with no clock step or event
// processing in between, and the next on builds another one.
TEST(Checkbox, OffRemovesAtOnceOnMakesANewMarkMixedChangesNothing) {
    Checkbox checkbox;
    checkbox.cell().allowsMixedState = true;
    checkbox.resize(24, 24);
    checkbox.show();
    checkbox.setState(ControlStateValue::on);
    const auto first = checkbox.onLayer();
    ASSERT_TRUE(first);
    checkbox.setState(ControlStateValue::mixed);
    EXPECT_EQ(checkbox.onLayer(), first);
    checkbox.setState(ControlStateValue::off);
    EXPECT_FALSE(checkbox.onLayer());
    // The layer has to leave the tree as well; an empty onLayer() alone wouldn't show that it is
    // no longer drawn.
    EXPECT_TRUE(checkbox.rootLayer().sublayers().empty());
    checkbox.setState(ControlStateValue::mixed);
    EXPECT_FALSE(checkbox.onLayer());
    checkbox.setState(ControlStateValue::on);
    ASSERT_TRUE(checkbox.onLayer());
    EXPECT_NE(checkbox.onLayer(), first);

    // A click on a mixed box turns it on, where the mark already shows.
    checkbox.setState(ControlStateValue::mixed);
    QTest::mouseClick(&checkbox, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(checkbox.state(), ControlStateValue::on);
    // With mixed allowed, a click on a box that is on still leads to off and not to mixed.
    QTest::mouseClick(&checkbox, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(checkbox.state(), ControlStateValue::off);
    EXPECT_FALSE(checkbox.onLayer());
}

// The accent is the palette's Highlight colour. The state is set before the first show, so no
// appear animation is running and a key found at the end could only come from the retint.
TEST(Checkbox, NewAccentRetintsTheMarkWithoutAnimation) {
    const QPalette original = QApplication::palette();
    QPalette blue = original;
    blue.setColor(QPalette::Highlight, Qt::blue);
    QApplication::setPalette(blue);
    Checkbox checkbox;
    checkbox.setState(ControlStateValue::on);
    checkbox.resize(24, 24);
    checkbox.show();
    ASSERT_TRUE(checkbox.onLayer());
    const QImage before = checkbox.onLayer()->contents;
    QPalette red = original;
    red.setColor(QPalette::Highlight, Qt::red);
    QApplication::setPalette(red);
    // The palette change must have reached the check box before its new contents are read.
    testbed_desktop::drainUi();
    const QImage after = checkbox.onLayer()->contents;
    // Put back before the comparisons, so a mismatch there still leaves the application with its
    // own palette.
    QApplication::setPalette(original);
    EXPECT_NE(before, after);
    EXPECT_TRUE(checkbox.onLayer()->animationKeys().empty());
}

TEST(Checkbox, StyleOutsideTheListStops) {
    Checkbox checkbox;
    // The statement runs in a child process that is expected to end with this message, so the test
    // itself carries on. The four styles in use all have names; 4 is a raw value that none of them
    // has.
    EXPECT_DEATH(checkbox.setBuilderStyle(4), "Checkbox has no style 4");
}

// A titled check box shows its title as primary text (regularTextColor), right of its box.
TEST(Checkbox, TitleShowsInThePrimaryTextColour) {
    Checkbox checkbox;
    checkbox.setText(QStringLiteral("Block ads"));
    checkbox.setGeometry(0, 0, 120, 24);
    checkbox.show();
    testbed_desktop::drainUi();
    QImage image(checkbox.size(), QImage::Format_ARGB32_Premultiplied);
    // A strong blue as ground, so that text pixels stand out from what lies behind them.
    image.fill(QColor(27, 76, 197));
    // DrawChildren alone leaves out the widget's own background, which would otherwise cover the
    // ground colour.
    checkbox.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Starts two pixels right of the box image, so that the box can't be taken for the title. With
    // an image 16 wide the search would begin at column 18.
    const int titleStart = checkbox.image().width() + 2;
    bool titleShown = false;
    for (int y = 0; y < image.height() && !titleShown; ++y) {
        for (int x = titleStart; x < image.width() && !titleShown; ++x) {
            // The tolerance of 40 accepts glyph pixels that smoothing has blended a little with
            // the ground. One match is enough, and both loops stop on it.
            titleShown = testbed_desktop::nearColor(testbed_desktop::pixelAt(image, x, y),
                                                    facetta::Palette::regularTextColor(), 40);
        }
    }
    EXPECT_TRUE(titleShown);
}

// The blank columns between the box and its title, in logical pixels: a person sees the box
// glued to its title below about four.
int gapBetweenBoxAndTitle(const QImage& image, const QColor& ground, bool rightToLeft) {
    // A column counts as inked as soon as one of its pixels differs from the ground by more than
    // the tolerance of 24; faint edge pixels within it count as blank.
    const auto inked = [&](int x) {
        for (int y = 0; y < image.height(); ++y) {
            if (!testbed_desktop::nearColor(testbed_desktop::pixelAt(image, x, y), ground, 24)) return true;
        }
        return false;
    };
    const int width = image.width();
    // Turns a step from the leading edge into a column. In a 280 pixel wide image step 0 is column
    // 0 from left to right and column 279 from right to left, so the scans below meet the box
    // first either way.
    const auto column = [&](int step) { return rightToLeft ? width - 1 - step : step; };
    // Shared by the three scans: each goes on where the one before it stopped.
    int step = 0;
    while (step < width && !inked(column(step))) ++step;  // before the box
    while (step < width && inked(column(step))) ++step;   // the box
    int gap = 0;
    while (step < width && !inked(column(step))) ++step, ++gap;
    // The image has two pixels per logical one, so 13 blank columns give 6. If the scan runs off
    // the edge there is no title, and the 0 fails the caller's lower bound instead of passing the
    // blank rest as a gap.
    return step < width ? gap / 2 : 0;
}

// Measures the gap in both directions for two styles, each switched on before the show so that the
// mark is complete when rendered.
TEST(Checkbox, KeepsAGapBetweenBoxAndTitle) {
    const QColor ground(27, 76, 197);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(direction);
        for (const CheckboxStyle style : {CheckboxStyle::regularCheckbox, CheckboxStyle::gradientCheckbox}) {
            Checkbox checkbox;
            checkbox.setStyle(style);
            checkbox.setText(QStringLiteral("Block ads"));
            checkbox.setGeometry(0, 0, 140, 24);
            checkbox.setState(ControlStateValue::on);
            checkbox.show();
            testbed_desktop::drainUi();
            QImage image(checkbox.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(ground);
            checkbox.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            const int gap = gapBetweenBoxAndTitle(image, ground, direction == Qt::RightToLeft);
            // The bounds are logical pixels after rounding down, so between 8 and 21 blank columns
            // of the doubled image pass.
            EXPECT_GE(gap, 4) << direction << " " << platform::rawValue(style);
            EXPECT_LE(gap, 10) << direction << " " << platform::rawValue(style);
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Red starts as the image and green as the alternate. Only a real change swaps them: the second
// setAltered(true) leaves green in place, where a second swap would bring red back.
TEST(ToggleButton, SwapsImagesOncePerChange) {
    QImage first(4, 4, QImage::Format_ARGB32);
    first.fill(Qt::red);
    QImage second(4, 4, QImage::Format_ARGB32);
    second.fill(Qt::green);
    facetta::ToggleButton button;
    button.setImage(first);
    button.alternateImage = second;
    button.setAltered(true);
    button.setAltered(true);
    EXPECT_EQ(button.image(), second);
    EXPECT_EQ(button.alternateImage, first);
    // Two toggles swap twice and end where they began, on green; the third one below returns the
    // button to its unaltered state with red.
    button.toggle();
    button.toggle();
    EXPECT_EQ(button.image(), second);
    button.toggle();
    EXPECT_FALSE(button.isAltered());
    EXPECT_EQ(button.image(), first);
    EXPECT_EQ(button.alternateImage, second);
}

}  // namespace
