/*
 * Checks the button cells that paint a coloured or gradient background: which values a style sets,
 * which value a control state picks, and what reaches the screen. Many tests drive a bare cell, or
 * one attached to a fake control that records its shadow. Others put the cell in a real button,
 * because resizing, palette changes, mouse input and deferred shadows pass through the button's
 * events. The last test renders titles in three states and measures their contrast with the ground
 * behind them.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QTest>
#include <functional>
#include <memory>

#include "facetta/BackgroundButtonCells.h"
#include "facetta/ButtonCells.h"
#include "facetta/HoverButton.h"
#include "facetta/Palette.h"
#include "pantrel/Geometry.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::ColorBackgroundButtonCell;
using facetta::ControlState;
using facetta::GradientBackgroundButtonCell;
using facetta::Palette;
using facetta::StateColors;
using Style = facetta::ColorBackgroundButtonCell::Style;

// Works on a copy and sets the alpha outright, whatever alpha the colour had before.
QColor alpha(QColor color, float value) {
    color.setAlphaF(value);
    return color;
}

// Disabled and hovered share the resting colour; the pressed state alone differs.
StateColors same(const QColor& color, const QColor& pressed) {
    return {.disabledColor = color, .highlightColor = pressed, .hoverColor = color, .enabledColor = color};
}

// A fake control of a fixed size that keeps the shadow its cell sets.
struct ShadowedControl : facetta::CellControlView {
    // The height matters to the menu style, whose radius is half of it: 30 gives 15.
    QSizeF size{100, 30};
    // Empty until a cell sets a shadow, so a value here proves that applying a style sent one.
    std::optional<facetta::ControlShadow> current;

    QSizeF frameSize() const override { return size; }
    QFont controlFont() const override { return {}; }
    void setNeedsDisplay() override {}
    void invalidateCursorRects() override {}
    void addCursorRect(const QRectF&, const QCursor&) override {}
    void resetCursorRects() override {}
    std::optional<facetta::ControlShadow> shadow() const override { return current; }
    void setShadow(const facetta::ControlShadow& shadow) override { current = shadow; }
};

// The last argument names the case in a failure message, as the same comparison serves many cases.
void expectColors(const StateColors& actual, const StateColors& expected, const char* what) {
    EXPECT_EQ(actual.enabledColor, expected.enabledColor) << what;
    EXPECT_EQ(actual.hoverColor, expected.hoverColor) << what;
    EXPECT_EQ(actual.highlightColor, expected.highlightColor) << what;
    EXPECT_EQ(actual.disabledColor, expected.disabledColor) << what;
}

TEST(ColorBackgroundButtonCell, FreshCellIsClear) {
    // Before a style is applied the cell has nothing to show: sizes are zero and colours fully
    // transparent.
    ColorBackgroundButtonCell cell;
    EXPECT_EQ(cell.colorStyle(), 0);
    EXPECT_EQ(cell.fillColor().alpha(), 0);
    EXPECT_EQ(cell.strokeColor().alpha(), 0);
    EXPECT_EQ(cell.cornerRadius(), 0);
    EXPECT_EQ(cell.borderWidth(), 0);
    EXPECT_EQ(cell.textColor().alpha(), 0);
}

TEST(ColorBackgroundButtonCell, Styles) {
    const QColor account = Palette::accountButtonColor();
    const QColor support = Palette::supportButtonColor();
    const QColor text = Palette::regularTextColor();
    // Hovering changes the fill half as strongly as pressing does, 0.05 against 0.1, and disabling
    // halves the alpha.
    const StateColors accountFill{.disabledColor = alpha(account, 0.5f),
                                  .highlightColor = pantrel::highlight(account, 0.1),
                                  .hoverColor = pantrel::highlight(account, 0.05),
                                  .enabledColor = account};
    const StateColors supportBorder = same(support, pantrel::highlight(support, 0.7));
    const StateColors manageBorder = same(text, pantrel::highlight(text, 0.7));
    // The menu fill does not answer to hover or press; disabling alone changes it, to an alpha of
    // 0.75.
    const StateColors menuFill{.disabledColor = alpha(Palette::menuButtonColor(), 0.75f),
                               .highlightColor = Palette::menuButtonColor(),
                               .hoverColor = Palette::menuButtonColor(),
                               .enabledColor = Palette::menuButtonColor()};
    const StateColors clear = StateColors::clear();
    struct Case {
        const char* name;
        // Applied in this order to one cell, which shows what a later style takes over from an
        // earlier one.
        std::vector<Style> styles;
        double radius;
        double width;
        StateColors fill;
        StateColors border;
        StateColors title;
    };
    // A style writes just the values it defines. Account sets fill, title and radius but no
    // border, so alone its width is 0, while after support the width of 1 and the border colours
    // remain. Menu sets fill and radius, so the title of the earlier style remains as well.
    const Case cases[] = {
        {"account", {Style::account}, 5, 0, accountFill, clear, same(Qt::white, Qt::white)},
        {"support", {Style::support}, 5, 1, clear, supportBorder, supportBorder},
        {"accountManage", {Style::accountManage}, 5, 1, clear, manageBorder, manageBorder},
        {"menu in a 100 × 30 control", {Style::menu}, 15, 0, menuFill, clear, clear},
        {"account after support keeps the border",
         {Style::support, Style::account},
         5,
         1,
         accountFill,
         supportBorder,
         same(Qt::white, Qt::white)},
        {"menu after support keeps title and border",
         {Style::support, Style::menu},
         15,
         1,
         menuFill,
         supportBorder,
         supportBorder},
    };
    for (const auto& each : cases) {
        ShadowedControl control;
        ColorBackgroundButtonCell cell;
        // The control has to be attached before the style is applied, because the menu radius is
        // worked out from its height at that moment.
        cell.setControlView(&control);
        for (const Style style : each.styles) cell.setColorStyle(platform::rawValue(style));
        EXPECT_EQ(cell.colorStyle(), platform::rawValue(each.styles.back())) << each.name;
        // Radius and border width must come out the same in all four states, unlike the colours.
        for (const ControlState state : {ControlState{.enabled = false}, ControlState{.highlighted = true},
                                         ControlState{.hovered = true}, ControlState{}}) {
            EXPECT_EQ(cell.cornerRadiusTheme.value(state), each.radius) << each.name;
            EXPECT_EQ(cell.borderWidthTheme.value(state), each.width) << each.name;
        }
        expectColors(cell.fillTheme, each.fill, each.name);
        expectColors(cell.borderTheme, each.border, each.name);
        expectColors(cell.textTheme, each.title, each.name);
    }
}

TEST(ColorBackgroundButtonCell, ComputedValuesFollowTheState) {
    ColorBackgroundButtonCell cell;
    cell.setColorStyle(platform::rawValue(Style::account));
    // Pressed and hovered are both set here, and pressed wins.
    cell.isHighlighted = true;
    cell.setHovered(true);
    EXPECT_EQ(cell.fillColor(), cell.fillTheme.highlightColor);
    // Disabled outranks both of the other states, which are still set.
    cell.isEnabled = false;
    EXPECT_EQ(cell.fillColor(), cell.fillTheme.disabledColor);
    EXPECT_EQ(cell.textColor(), QColor(Qt::white));
}

TEST(ColorBackgroundButtonCell, BorderLiesInsideTheCell) {
    // A stroke is centred on its outline, so the outline moves in by half the border width on each
    // side: 0.5 from the left and top, leaving 100 - 1 = 99 by 30 - 1 = 29.
    EXPECT_EQ(facetta::backgroundRect(QRectF(0, 0, 100, 30), 1), QRectF(0.5, 0.5, 99, 29));
    ColorBackgroundButtonCell cell;
    cell.setColorStyle(platform::rawValue(Style::support));
    QImage image(100, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Drawing returns the same inset rectangle, since the support style has a border of width 1.
    EXPECT_EQ(cell.customDraw(painter, QRectF(0, 0, 100, 30)), QRectF(0.5, 0.5, 99, 29));
}

TEST(ColorBackgroundButtonCell, MenuRadiusIsTakenWhenTheStyleIsApplied) {
    ColorBackgroundButtonCell unplaced;
    unplaced.setColorStyle(platform::rawValue(Style::menu));
    EXPECT_EQ(unplaced.cornerRadius(), 0) << "no control: radius 0";

    facetta::ValidateAppearenceButton button;
    button.resize(100, 30);
    button.setCell(std::make_unique<ColorBackgroundButtonCell>());
    // The button owns the cell, so the test borrows a reference to it after handing it over.
    auto& cell = *button.cellAs<ColorBackgroundButtonCell>();
    cell.setColorStyle(platform::rawValue(Style::menu));
    EXPECT_EQ(cell.cornerRadius(), 15);
    // The height is now 20, but a resize does not apply the style again, so the old radius stays.
    button.resize(60, 20);
    EXPECT_EQ(cell.cornerRadius(), 15) << "kept on resize";
    QPalette palette = button.palette();
    // Qt sends no palette change for an equal palette, so one colour has to differ. The event
    // makes the button configure its cell again, and the radius becomes 20 / 2 = 10.
    palette.setColor(QPalette::Highlight, Qt::red);
    button.setPalette(palette);
    EXPECT_EQ(cell.cornerRadius(), 10) << "made anew on an appearance change";
}

TEST(ColorBackgroundButtonCell, StyleOutsideTheListStops) {
    ColorBackgroundButtonCell cell;
    // The call ends the process. The test library runs it in a child process and matches the error
    // text, so the remaining tests still run.
    EXPECT_DEATH(cell.setColorStyle(4), "ColorBackgroundButtonCell has no colour style 4");
}

TEST(GradientBackgroundButtonCell, RegularGreen) {
    const QColor start = Palette::regularActionButtonStartColor();
    const QColor end = Palette::regularActionButtonEndColor();
    ShadowedControl control;
    GradientBackgroundButtonCell cell;
    cell.setControlView(&control);
    cell.setColorStyle(platform::rawValue(facetta::GradientBackgroundButtonStyle::regularGreen));
    // The gradient runs from the start colour at 0 to the end colour at 1, and hovering leaves it
    // as it is; the hover is shown by the shadow instead.
    const QGradientStops enabled{{0.0, start}, {1.0, end}};
    EXPECT_EQ(cell.enabledGradient, enabled);
    EXPECT_EQ(cell.hoverGradient, enabled);
    EXPECT_EQ(cell.disabledGradient, (QGradientStops{{0.0, alpha(start, 0.5f)}, {1.0, alpha(end, 0.5f)}}));
    EXPECT_EQ(cell.highlightGradient,
              (QGradientStops{{0.0, pantrel::shadow(start, 0.2)}, {1.0, pantrel::shadow(end, 0.2)}}));
    EXPECT_EQ(cell.cornerRadius, 5);
    EXPECT_TRUE(cell.hasHoverShadow);
    const QColor text = Palette::actionButtonTitleColor();
    expectColors(cell.textTheme,
                 {.disabledColor = alpha(text, 0.5f),
                  .highlightColor = pantrel::shadow(text, 0.4),
                  .hoverColor = text,
                  .enabledColor = text},
                 "title");
    // Applying the style already sends a shadow, with its final offset, radius and colour but
    // opacity 0. Later state changes need to alter the opacity alone.
    ASSERT_TRUE(control.current);
    EXPECT_EQ(*control.current,
              (facetta::ControlShadow{.offset = QSizeF(1, 3), .radius = 2, .color = end, .opacity = 0}));

    struct Case {
        ControlState state;
        double opacity;
        // Points at the cell's own member, so that the test compares addresses. The resting and
        // hover gradients are equal in value, and comparing values could not tell which one was
        // picked.
        const std::optional<QGradientStops>* gradient;
    };
    const Case cases[] = {
        {{}, 0, &cell.enabledGradient},
        {{.hovered = true}, 0.5, &cell.hoverGradient},
        {{.highlighted = true}, 0.5, &cell.highlightGradient},
        {{.enabled = false, .hovered = true}, 0, &cell.disabledGradient},
    };
    for (const auto& each : cases) {
        cell.isEnabled = each.state.enabled;
        cell.isHighlighted = each.state.highlighted;
        cell.setHovered(each.state.hovered);
        // The enabled and highlighted flags are plain fields and writing them notifies nobody, so
        // the shadow is brought up to date by hand.
        cell.updateHoverShadow();
        EXPECT_EQ(control.current->opacity, each.opacity)
            << each.state.enabled << each.state.highlighted << each.state.hovered;
        EXPECT_EQ(&cell.stateGradient(), each.gradient);
    }
}

TEST(GradientBackgroundButtonCell, CustomPaintsNoBackground) {
    GradientBackgroundButtonCell cell;
    cell.setColorStyle(0);
    // Style 0 sets no gradient, so drawing leaves the transparent image untouched at its centre.
    EXPECT_FALSE(cell.stateGradient());
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        cell.draw(painter, QRectF(0, 0, 40, 20));
    }
    EXPECT_EQ(image.pixelColor(20, 10).alpha(), 0);
    EXPECT_DEATH(cell.setColorStyle(2), "We have no such style");
}

TEST(GradientBackgroundButtonCell, ShadowOfTheButtonFollowsHover) {
    // Parks the real pointer away from the button, so that hover changes come from setupHover()
    // and not from the mouse.
    QCursor::setPos(900, 900);
    facetta::HoverButton button(nullptr, std::make_unique<GradientBackgroundButtonCell>());
    button.setGeometry(0, 0, 120, 36);
    button.show();
    auto& cell = *button.cellAs<GradientBackgroundButtonCell>();
    cell.setColorStyle(1);
    // The style was applied outside any drawing, so the button has made its effect at once. With
    // opacity 0 the effect exists but is switched off.
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(button.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(effect->isEnabled());
    EXPECT_EQ(effect->offset(), QPointF(1, 3));
    // Twice the shadow radius of 2.
    EXPECT_EQ(effect->blurRadius(), 4);

    button.setupHover(true);
    EXPECT_TRUE(effect->isEnabled());
    // The alpha is the shadow opacity of 0.5; the tolerance allows for the rounding of stored
    // colours.
    EXPECT_NEAR(effect->color().alphaF(), 0.5, 0.01);
    button.setupHover(false);
    EXPECT_FALSE(effect->isEnabled());
    // A mouse press passes through the button's event(), which sees the down state change and
    // tells the cell, so the shadow is there right after the call.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 18));
    EXPECT_TRUE(effect->isEnabled()) << "pressed";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 18));
    EXPECT_FALSE(effect->isEnabled());
    button.setupHover(true);
    button.setEnabled(false);
    EXPECT_FALSE(effect->isEnabled()) << "disabled: no shadow";
    // The hover set earlier outlasts the disabled spell, so the shadow returns without another
    // setupHover().
    button.setEnabled(true);
    EXPECT_TRUE(effect->isEnabled());
    button.setupHover(false);

    // The gradient fills the middle.
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button.render(&image);
    EXPECT_EQ(image.pixelColor(60, 18).alpha(), 255);

    // Pressed by code, the state reaches the cell while the button draws: the pressed gradient is
    // drawn, and the shadow follows once the drawing is over.
    button.setDown(true);
    image.fill(Qt::transparent);
    button.render(&image);
    EXPECT_EQ(image.pixelColor(60, 18).alpha(), 255);
    // The shadow was requested in the middle of drawing and therefore queued, so the test has to
    // wait for it.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return effect->isEnabled(); }));
}

// Titles read on the ground they are drawn on, at rest, under the pointer and pressed: 4.5:1 for
// the green primary buttons' titles, 3:1 for the white text buttons and links on the blue.
TEST(ButtonTitles, ReadOnTheirGroundInEveryState) {
    using facetta::AttributedTextButtonCell;
    using facetta::AttributedTextButtonStyle;
    struct Case {
        const char* name;
        // A factory rather than a cell, because each button takes ownership of its cell and every
        // case needs three of them.
        std::function<std::unique_ptr<AttributedTextButtonCell>()> make;
        double least;
    };
    const auto textStyle = [](AttributedTextButtonStyle style) {
        // The style is captured by value, since the returned factory is called after this lambda's
        // argument is gone.
        return [style] {
            auto cell = std::make_unique<AttributedTextButtonCell>();
            cell->setupTextStyle(style);
            return cell;
        };
    };
    const Case cases[] = {
        {"green",
         [] {
             auto cell = std::make_unique<GradientBackgroundButtonCell>();
             cell->applyStyle(facetta::GradientBackgroundButtonStyle::regularGreen);
             return std::unique_ptr<AttributedTextButtonCell>(std::move(cell));
         },
         4.5},
        {"link", textStyle(AttributedTextButtonStyle::regularTextColorLink), 3},
        {"text", textStyle(AttributedTextButtonStyle::regularTextColor), 3},
        {"focus", textStyle(AttributedTextButtonStyle::focusHighlighted), 3},
    };
    const QColor blue = Palette::applicationBackgroundEndColor();
    QCursor::setPos(900, 900);
    for (const auto& each : cases) {
        // 0 is at rest, 1 is under the pointer and 2 is pressed; the two calls below set at most
        // one of them.
        for (const int state : {0, 1, 2}) {
            QWidget window;
            window.setGeometry(0, 0, 140, 44);
            auto* button = new facetta::HoverButton(&window, each.make());
            button->cell().font.setPixelSize(13);
            button->setText(QStringLiteral("Create account"));
            button->setGeometry(10, 6, 120, 32);
            window.show();
            testbed_desktop::drainUi();
            button->setupHover(state == 1);
            button->setDown(state == 2);
            // Drawn at double density, 240 by 64 pixels for a 120 by 32 button, so that thin
            // strokes reach closer to their full colour before contrast is measured.
            QImage image(button->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(blue);
            // Drawing without the window background keeps the blue visible wherever the cell
            // paints no fill of its own.
            button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            // The ground beside the title: the button's own fill where it has one.
            const QColor ground = testbed_desktop::pixelAt(image, 8, image.height() / 2);
            // The middle half of the image in each direction: 120 by 32 pixels starting at (60,
            // 16). The ground sample at x = 8 lies well to the left of it.
            const QRect title(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2);
            EXPECT_GE(testbed_desktop::strongestContrast(image, title, ground), each.least)
                << each.name << " state " << state << " on " << testbed_desktop::rgbaText(ground);
        }
    }
}

}  // namespace
