/*
 * Checks button cells at three depths: the values a cell works out from its own fields, what it
 * asks of a control view, and the pixels a real button renders through it. Tables of cases feed
 * many of the tests, and the expected colours and rectangles come from the palette, from plain
 * arithmetic or from an unconfigured cell measured beside the tested one. A recording view takes
 * the place of a widget where only the requests matter. Layout direction belongs to the whole
 * application, so the tests that change it hold a scoped guard.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <vector>

#include "facetta/ButtonCells.h"
#include "facetta/Palette.h"
#include "facetta/ValidateAppearenceButton.h"
#include "pantrel/Geometry.h"
#include "testbed_desktop/PixelProbe.h"

namespace {

using facetta::AttributedTextButtonCell;
using facetta::AttributedTextButtonStyle;
using facetta::ControlState;
using facetta::ControlStateValue;
using facetta::InsetableButtonCell;
using facetta::Palette;
using facetta::StateableButtonCell;
using facetta::StateColors;
using facetta::TextAttributes;
using testbed_desktop::nearColor;
using testbed_desktop::rgbaText;

// Holds a layout direction for one scope. It ends at left to right rather than at the direction
// found on entry, so an inner guard would also undo an outer one.
struct CellsLayoutDirection {
    explicit CellsLayoutDirection(Qt::LayoutDirection direction) {
        QGuiApplication::setLayoutDirection(direction);
    }
    // A destructor also runs when a failed ASSERT leaves the test early, so the next test still
    // starts left to right.
    ~CellsLayoutDirection() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

// A control that records what its cell asks of it.
struct RecordingControlView : facetta::CellControlView {
    QSizeF size{100, 30};
    int displays = 0;
    std::vector<std::optional<Qt::CursorShape>> cursors;  // none: the control's own cursor
    std::optional<facetta::ControlShadow> currentShadow;

    QSizeF frameSize() const override { return size; }
    QFont controlFont() const override { return {}; }
    void setNeedsDisplay() override { ++displays; }
    void invalidateCursorRects() override {}
    // Only the shape is kept, since the tests compare which cursor was asked for and in what
    // order, not where.
    void addCursorRect(const QRectF&, const QCursor& cursor) override {
        cursors.emplace_back(cursor.shape());
    }
    // Appends an empty entry instead of clearing the list, so one sequence shows both kinds of
    // request in the order they came.
    void resetCursorRects() override { cursors.emplace_back(std::nullopt); }
    std::optional<facetta::ControlShadow> shadow() const override { return currentShadow; }
    void setShadow(const facetta::ControlShadow& shadow) override { currentShadow = shadow; }
};

// The side is in logical pixels: a side of 10 gives a 20 by 20 pixel image with ratio 2, which
// layout code should measure as 10 by 10. Expected rectangles below count on that.
QImage square(const QColor& color, int side = 8) {
    QImage image(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(color);
    return image;
}

// Enabled and highlighted are plain fields, while hover goes through a setter. No colour is
// passed, so the cell has to work it out from the three flags.
void setState(AttributedTextButtonCell& cell, const ControlState& state) {
    cell.isEnabled = state.enabled;
    cell.isHighlighted = state.highlighted;
    cell.setHovered(state.hovered);
}

// The one precedence: disabled before pressed before hovered before enabled.
TEST(AttributedTextButtonCell, StatePrecedence) {
    // Four different colours, so a wrong answer also tells which state was picked instead.
    const StateColors theme{.disabledColor = Qt::red,
                            .highlightColor = Qt::green,
                            .hoverColor = Qt::blue,
                            .enabledColor = Qt::white};
    struct Case {
        ControlState state;
        QColor expected;
    };
    // The rows with several flags set do the deciding. Disabled, pressed and hovered together must
    // give red; with only the enabled flag turned on, the same set must give green.
    const Case cases[] = {
        {{.enabled = false, .highlighted = true, .hovered = true}, Qt::red},
        {{.enabled = false, .highlighted = false, .hovered = false}, Qt::red},
        {{.enabled = true, .highlighted = true, .hovered = true}, Qt::green},
        {{.enabled = true, .highlighted = false, .hovered = true}, Qt::blue},
        {{.enabled = true, .highlighted = false, .hovered = false}, Qt::white},
    };
    for (const auto& each : cases) {
        AttributedTextButtonCell cell;
        cell.textTheme = theme;
        setState(cell, each.state);
        EXPECT_EQ(cell.textColor(), each.expected)
            << each.state.enabled << each.state.highlighted << each.state.hovered;
        // The colour reaches a caller by two paths, textColor() and the merged attributes, and
        // both must agree in each state.
        EXPECT_EQ(cell.drawnAttributes({}).foregroundColor, each.expected);
    }
}

// An unstyled cell reports style 0 and still supplies a foreground colour, but one with zero
// alpha. Text therefore stays invisible until a theme, a style or custom attributes give it a
// colour, which is why the rendering tests below set a theme.
TEST(AttributedTextButtonCell, FreshCellDrawsClear) {
    AttributedTextButtonCell cell;
    EXPECT_EQ(cell.textStyle(), 0);
    EXPECT_EQ(cell.drawnAttributes({}).foregroundColor->alpha(), 0);
    EXPECT_FALSE(cell.cursor());
}

// Pins the theme each named style installs, and whether it also brings the link effects: a hand
// cursor and custom attributes that underline.
TEST(AttributedTextButtonCell, TextStyles) {
    const QColor text = Palette::regularTextColor();
    const QColor start = Palette::regularActionButtonStartColor();
    // Works on a copy, so the palette colour passed in stays as it was. The alpha is replaced by
    // 0.5, not multiplied by it.
    auto half = [](QColor color) {
        color.setAlphaF(0.5f);
        return color;
    };
    // Three of the styles share this theme. Between them only the linkEffects column tells the
    // plain one from the two links.
    const StateColors link{.disabledColor = half(text),
                           .highlightColor = pantrel::shadow(text, 0.2),
                           .hoverColor = pantrel::shadow(text, 0.1),
                           .enabledColor = text};
    struct Case {
        AttributedTextButtonStyle style;
        StateColors colors;
        bool linkEffects;
    };
    const Case cases[] = {
        {AttributedTextButtonStyle::blueLink, link, true},
        {AttributedTextButtonStyle::regularTextColorLink, link, true},
        {AttributedTextButtonStyle::regularTextColor, link, false},
        {AttributedTextButtonStyle::focusHighlighted,
         {.disabledColor = half(text),
          .highlightColor = pantrel::highlight(Palette::focusColor(), 0.5),
          .hoverColor = pantrel::highlight(Palette::focusColor(), 0.7),
          .enabledColor = text},
         false},
        {AttributedTextButtonStyle::green,
         {.disabledColor = half(start),
          .highlightColor = pantrel::highlight(Palette::regularActionButtonEndColor(), 0.7),
          .hoverColor = pantrel::shadow(start, 0.1),
          .enabledColor = start},
         false},
    };
    for (const auto& each : cases) {
        // A new cell for each row, because link effects outlast a later change of style and would
        // leak into the plain rows.
        AttributedTextButtonCell cell;
        RecordingControlView view;
        cell.setControlView(&view);
        cell.setTextStyle(platform::rawValue(each.style));
        const auto name = static_cast<int>(each.style);
        EXPECT_EQ(cell.textStyle(), name);
        EXPECT_EQ(cell.textTheme.enabledColor, each.colors.enabledColor) << name;
        EXPECT_EQ(cell.textTheme.hoverColor, each.colors.hoverColor) << name;
        EXPECT_EQ(cell.textTheme.highlightColor, each.colors.highlightColor) << name;
        EXPECT_EQ(cell.textTheme.disabledColor, each.colors.disabledColor) << name;
        EXPECT_EQ(cell.cursor().has_value(), each.linkEffects) << name;
        EXPECT_EQ(cell.customAttributes.has_value(), each.linkEffects) << name;
        // The cursor is dereferenced here, and plain styles leave it empty.
        if (each.linkEffects) {
            EXPECT_EQ(cell.cursor()->shape(), Qt::PointingHandCursor);
            EXPECT_EQ(cell.drawnAttributes({}).underlineStyle, 1);
        }
    }
    // custom keeps whatever theme the cell had.
    AttributedTextButtonCell cell;
    // The theme goes in before the style call, so finding its hover colour afterwards shows that
    // style 0 did not write over it.
    cell.textTheme = link;
    cell.setTextStyle(0);
    EXPECT_EQ(cell.textTheme.hoverColor, link.hoverColor);
}

// A plain style replaces the theme but does not take back the cursor or the custom attributes that
// a link style set. The same plain style on a fresh cell has neither, so the outcome depends on
// the order of calls, and code that turns a link into plain text has to clear both itself.
TEST(AttributedTextButtonCell, PlainStyleAfterLinkKeepsUnderlineAndHand) {
    AttributedTextButtonCell cell;
    cell.setTextStyle(platform::rawValue(AttributedTextButtonStyle::blueLink));
    cell.setTextStyle(platform::rawValue(AttributedTextButtonStyle::regularTextColor));
    // Has to be an ASSERT: the next line dereferences the cursor, and an EXPECT would carry on
    // into an empty optional.
    ASSERT_TRUE(cell.cursor());
    EXPECT_EQ(cell.cursor()->shape(), Qt::PointingHandCursor);
    EXPECT_EQ(cell.drawnAttributes({}).underlineStyle, 1);
}

// Custom attributes are merged one by one over the caller's. Here they set only a colour, so
// magenta replaces both the caller's black and the colour of the state, while the font still comes
// from the caller.
TEST(AttributedTextButtonCell, CustomForegroundWinsInEveryState) {
    AttributedTextButtonCell cell;
    cell.setTextStyle(platform::rawValue(AttributedTextButtonStyle::green));
    cell.customAttributes = TextAttributes{.foregroundColor = QColor(Qt::magenta)};
    const TextAttributes own{.font = QFont("DejaVu Sans", 11), .foregroundColor = QColor(Qt::black)};
    // Two values for each of three flags make eight combinations, including those that precedence
    // would otherwise decide.
    for (const bool enabled : {true, false}) {
        for (const bool pressed : {true, false}) {
            for (const bool hovered : {true, false}) {
                setState(cell, {.enabled = enabled, .highlighted = pressed, .hovered = hovered});
                const auto drawn = cell.drawnAttributes(own);
                EXPECT_EQ(drawn.foregroundColor, QColor(Qt::magenta));
                EXPECT_EQ(drawn.font, own.font);
            }
        }
    }
}

// Tinting takes its colour from the same state precedence as the text, and happens only once
// shouldTintImage is set.
TEST(AttributedTextButtonCell, TintedImageFollowsState) {
    AttributedTextButtonCell cell;
    cell.textTheme = {.disabledColor = Qt::red,
                      .highlightColor = Qt::green,
                      .hoverColor = Qt::blue,
                      .enabledColor = Qt::yellow};
    const QImage picture = square(Qt::black);
    EXPECT_EQ(cell.drawnImage(picture), picture) << "untinted unless asked";
    cell.shouldTintImage = true;
    struct Case {
        ControlState state;
        QColor expected;
    };
    // Flags left out of a row take the defaults of ControlState.
    const Case cases[] = {
        {{.enabled = false}, Qt::red},
        {{.enabled = true, .highlighted = true}, Qt::green},
        {{.enabled = true, .hovered = true}, Qt::blue},
        {{.enabled = true}, Qt::yellow},
    };
    for (const auto& each : cases) {
        // One cell goes through all the states with the same picture, so a tint kept from an
        // earlier state would show up as the wrong colour.
        setState(cell, each.state);
        // Point 4, 4 is inside the square whether it is counted in its 8 logical or its 16 device
        // pixels. The comparison allows a small difference for rounding in the tint.
        const QColor pixel = testbed_desktop::pixelAt(cell.drawnImage(picture), 4, 4);
        EXPECT_TRUE(nearColor(pixel, each.expected)) << rgbaText(pixel);
    }
}

// While enabled the cell registers its own cursor; while disabled it asks the control to go back
// to the control's. The same cell and rectangle are used twice, so the record must read hand, then
// none.
TEST(AttributedTextButtonCell, CursorOnlyWhileEnabled) {
    AttributedTextButtonCell cell;
    RecordingControlView view;
    cell.setCursor(QCursor(Qt::PointingHandCursor));
    cell.resetCursorRect(QRectF(0, 0, 100, 30), view);
    cell.isEnabled = false;
    cell.resetCursorRect(QRectF(0, 0, 100, 30), view);
    const std::vector<std::optional<Qt::CursorShape>> expected{Qt::PointingHandCursor, std::nullopt};
    EXPECT_EQ(view.cursors, expected);
}

// An unknown raw value ends the process with a message naming it, rather than falling back to some
// theme. EXPECT_DEATH runs its statement in a child process, which is why the second check can
// still follow the first.
TEST(AttributedTextButtonCell, StyleOutsideTheListStops) {
    AttributedTextButtonCell cell;
    EXPECT_DEATH(cell.setTextStyle(6), "AttributedTextButtonCell has no text style 6");
    EXPECT_DEATH(cell.setTextStyle(-1), "AttributedTextButtonCell has no text style -1");
}

// The value is normalised before it is compared with the old one. Setting mixed where it is not
// allowed becomes on: from off that is a change and the handler hears on, from on it is no change
// and the handler stays silent.
TEST(StateableButtonCell, HandlerHearsChangesOnly) {
    struct Case {
        const char* name;
        bool allowsMixed;
        ControlStateValue initial;
        ControlStateValue set;
        // A list rather than a single value, so silence is an empty list and a repeated call would
        // show as an extra entry.
        std::vector<ControlStateValue> heard;
        ControlStateValue after;
    };
    using V = ControlStateValue;
    const Case cases[] = {
        {.name = "same value",
         .allowsMixed = false,
         .initial = V::off,
         .set = V::off,
         .heard = {},
         .after = V::off},
        {.name = "off to on",
         .allowsMixed = false,
         .initial = V::off,
         .set = V::on,
         .heard = {V::on},
         .after = V::on},
        {.name = "on to off",
         .allowsMixed = false,
         .initial = V::on,
         .set = V::off,
         .heard = {V::off},
         .after = V::off},
        {.name = "mixed normalised to on",
         .allowsMixed = false,
         .initial = V::off,
         .set = V::mixed,
         .heard = {V::on},
         .after = V::on},
        {.name = "mixed normalised to the old on",
         .allowsMixed = false,
         .initial = V::on,
         .set = V::mixed,
         .heard = {},
         .after = V::on},
        {.name = "mixed allowed",
         .allowsMixed = true,
         .initial = V::on,
         .set = V::mixed,
         .heard = {V::mixed},
         .after = V::mixed},
    };
    for (const auto& each : cases) {
        StateableButtonCell cell;
        cell.allowsMixedState = each.allowsMixed;
        cell.setState(each.initial);
        std::vector<ControlStateValue> heard;
        // Installed only after the initial value is set. Otherwise the "on to off" row would hear
        // on and then off, instead of off alone.
        cell.stateChangeHandler = [&](ControlStateValue value) { heard.push_back(value); };
        cell.setState(each.set);
        EXPECT_EQ(heard, each.heard) << each.name;
        EXPECT_EQ(cell.state(), each.after) << each.name;
    }
}

// Compares an inset cell with a plain one holding the same title and image, so the expected
// numbers are pure offsets and do not depend on the font in use.
TEST(InsetableButtonCell, InsetsByDirection) {
    struct Case {
        Qt::LayoutDirection direction;
        qreal imageShift;
        qreal titleShift;
    };
    // The image inset is mirrored: 4 to the right becomes 4 to the left. The title is not mirrored
    // but switches to its own right-to-left inset, so 3 becomes -2, used with its sign as given.
    const Case cases[] = {{Qt::LeftToRight, 4, 3}, {Qt::RightToLeft, -4, -2}};
    for (const auto& each : cases) {
        // Created before anything is measured, since both cells must lay out in the same
        // direction.
        CellsLayoutDirection direction(each.direction);
        const QRectF bounds(0, 0, 120, 30);
        InsetableButtonCell plain;
        plain.title = "Title";
        plain.image = square(Qt::black, 10);
        InsetableButtonCell cell;
        cell.title = plain.title;
        cell.image = plain.image;
        cell.imageXInset = 4;
        cell.imageYInset = 1;
        cell.titleXInset = 3;
        cell.rightToLeftTitleXInset = -2;
        cell.titleYInset = 2;
        cell.titleWidthInset = 5;
        cell.widthInset = 7;
        EXPECT_EQ(cell.imageRect(bounds), plain.imageRect(bounds).translated(each.imageShift, 1))
            << each.direction;
        const QRectF title = plain.titleRect(bounds);
        // The width inset adds to the title's width, here 5 more, without touching its height. The
        // vertical inset moves the title down by 2 in both directions.
        EXPECT_EQ(cell.titleRect(bounds),
                  QRectF(title.x() + each.titleShift, title.y() + 2, title.width() + 5, title.height()))
            << each.direction;
        // Only widthInset enters the cell's size. The shifts and the title's extra width move or
        // stretch things inside the bounds without asking for more room.
        EXPECT_EQ(cell.cellSize(bounds),
                  QSizeF(plain.cellSize(bounds).width() + 7, plain.cellSize(bounds).height()));
    }
}

TEST(ButtonCell, ImageAtTheLeadingEdgeTitleInTheRest) {
    const QRectF bounds(0, 0, 120, 30);
    facetta::ButtonCell cell;
    cell.image = square(Qt::black, 10);
    // Without a title the image is centred both ways: (120 - 10) / 2 = 55 across and (30 - 10) / 2
    // = 10 down.
    EXPECT_EQ(cell.imageRect(bounds), QRectF(55, 10, 10, 10)) << "centred alone";
    cell.title = "Title";
    EXPECT_EQ(cell.imageRect(bounds), QRectF(0, 10, 10, 10));
    // The title gets all that is left, 120 - 10 = 110, at full height and with no gap after the
    // image.
    EXPECT_EQ(cell.titleRect(bounds), QRectF(10, 0, 110, 30));
    // The direction changes under an existing cell, and the next calls must already answer
    // mirrored: the image now starts at 120 - 10 = 110. The rectangles therefore follow the
    // current direction, not the one at construction.
    CellsLayoutDirection direction(Qt::RightToLeft);
    EXPECT_EQ(cell.imageRect(bounds), QRectF(110, 10, 10, 10));
    EXPECT_EQ(cell.titleRect(bounds), QRectF(0, 0, 110, 30));
}

// A cell that counts the appearance changes it is told of.
struct ConfigurableCell : facetta::ButtonCell, facetta::AppearenceConfigurable {
    std::vector<platform::ColorScheme> appearances;
    // Appends instead of overwriting, so the test sees how many times it was told as well as what.
    void configure(platform::ColorScheme appearance) override { appearances.push_back(appearance); }
};

TEST(ValidateAppearenceButton, TellsConfigurableCellsOfPaletteChanges) {
    facetta::ValidateAppearenceButton button(nullptr, std::make_unique<ConfigurableCell>());
    QPalette palette = button.palette();
    // One changed role is enough to make the palette differ, so that the button gets a palette
    // change to pass on.
    palette.setColor(QPalette::Highlight, Qt::red);
    button.setPalette(palette);
    // Exactly one entry is expected, so building the button must not configure the cell, and one
    // palette change must do so once. The button owns the cell by now, so it is reached through
    // cellAs.
    EXPECT_EQ(button.cellAs<ConfigurableCell>()->appearances,
              std::vector<platform::ColorScheme>{platform::Appearance::shared().scheme()});

    // A plain cell is left alone, and the button goes on drawing through it.
    facetta::ValidateAppearenceButton plain;
    plain.setPalette(palette);
    // cellAs gives null when the cell is of another type, which confirms that this button has
    // nothing to configure.
    EXPECT_EQ(plain.cellAs<ConfigurableCell>(), nullptr);
}

// Follows a cell through its button: enabling and disabling switch the cursor, and text and
// pressed state end up in the rendered pixels.
TEST(ValidateAppearenceButton, CellFollowsTheButton) {
    auto cell = std::make_unique<AttributedTextButtonCell>();
    cell->setTextStyle(platform::rawValue(AttributedTextButtonStyle::blueLink));
    facetta::ValidateAppearenceButton button(nullptr, std::move(cell));
    button.setText("Link");
    button.resize(button.sizeHint());
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    button.setEnabled(false);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor) << "the button's own cursor while disabled";
    button.setEnabled(true);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_GT(button.sizeHint().width(), 0);

    // Title and colour reach the drawing: the pressed colour while down.
    auto& drawn = *button.cellAs<AttributedTextButtonCell>();
    // Replaces the link theme with four distinct colours, so a green pixel can only stand for the
    // pressed state.
    drawn.textTheme = {.disabledColor = Qt::red,
                       .highlightColor = Qt::green,
                       .hoverColor = Qt::blue,
                       .enabledColor = Qt::yellow};
    // Presses the button without any mouse event, so the hover state plays no part.
    button.setDown(true);
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button.render(&image);
    EXPECT_EQ(drawn.title, "Link");
    EXPECT_EQ(drawn.textColor(), QColor(Qt::green));
    // Searches for one pixel close to green and leaves both loops at the first. The tolerance of
    // 40 allows for antialiasing, which may leave no pixel of the pure colour in thin strokes.
    bool green = false;
    for (int y = 0; y < image.height() && !green; ++y) {
        for (int x = 0; x < image.width() && !green; ++x)
            green = nearColor(image.pixelColor(x, y), Qt::green, 40);
    }
    EXPECT_TRUE(green) << "the title is drawn in the pressed colour";
}

// The horizontal extent of what is drawn over a transparent picture, in logical pixels.
qreal inkWidth(const QImage& image) {
    // Starts as an empty range with right below left, which is how a picture without ink is
    // recognised at the end and measured as 0.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Pixels less than about half opaque are skipped, so faint antialiased edges do not
            // widen the result.
            if (image.pixelColor(x, y).alpha() < 128) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // Both ends are inclusive, hence the 1. Ink from pixel 10 to pixel 29 is 20 pixels, or 10
    // logical ones at ratio 2.
    return right < left ? 0 : (right - left + 1) / image.devicePixelRatio();
}

// A font set on the cell wins over the button's, attribute by attribute: what the cell leaves
// unset comes from the button. The title is measured and drawn so.
TEST(ValidateAppearenceButton, CellFontWinsWhereSet) {
    QFont buttonFont(QStringLiteral("DejaVu Sans"));
    buttonFont.setPixelSize(12);
    QFont lato(QStringLiteral("Lato"));
    lato.setWeight(QFont::DemiBold);
    lato.setPixelSize(24);
    // QFont remembers which attributes were set explicitly. Only the size is set here, so the
    // family has to come from the button, which gives the 24 pixel DejaVu Sans expected below.
    QFont sizeOnly;
    sizeOnly.setPixelSize(24);
    QFont dejaVu24 = buttonFont;
    dejaVu24.setPixelSize(24);
    struct Case {
        const char* name;
        QFont cellFont;
        QFont drawn;
    };
    const Case cases[] = {
        {"a whole font on the cell", lato, lato},
        {"only a size on the cell", sizeOnly, dejaVu24},
        {"nothing on the cell", QFont(), buttonFont},
    };
    const QString title = QStringLiteral("Sign in");
    for (const auto& each : cases) {
        auto cell = std::make_unique<AttributedTextButtonCell>();
        // A fresh cell draws clear text, so without a theme there would be no ink to measure.
        cell->textTheme = StateColors::with(Qt::black);
        cell->font = each.cellFont;
        facetta::ValidateAppearenceButton button(nullptr, std::move(cell));
        // Set after the cell has its own font, so the button's font must fill the gaps without
        // replacing what the cell chose.
        button.setFont(buttonFont);
        button.setText(title);
        const QFontMetricsF metrics(each.drawn);
        // The hint is the rounded advance of the title alone. Margins added around it would break
        // this equality.
        EXPECT_EQ(button.sizeHint().width(), qRound(metrics.horizontalAdvance(title))) << each.name;

        // Wider than the title needs even at 24 pixels, so the ink is not cut off.
        button.resize(200, 60);
        QImage image(button.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        // Passing only DrawChildren leaves out the window background. With the default flags it
        // could fill the picture, and inkWidth would then measure the whole button.
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Ink is compared with the tight bounding rectangle, not the advance, because the advance
        // includes the space beside the glyphs. The 2 logical pixels allow for antialiasing and
        // glyph placement.
        EXPECT_NEAR(inkWidth(image), metrics.tightBoundingRect(title).width(), 2) << each.name;
    }
}

}  // namespace
