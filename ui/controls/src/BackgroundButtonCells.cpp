/*
 * Draws button cells with a coloured or a gradient background behind their title. Choosing a style
 * by its raw number checks the number, stores it and fills in the theme values, or the gradients,
 * that drawing reads later. Each drawInterior paints the background first and then lets
 * AttributedTextButtonCell draw the content on top. The gradient cell also adjusts its view's
 * hover shadow on each drawing, from the same state flags that pick the gradient.
 */
#include "facetta/BackgroundButtonCells.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <string>

#include "facetta/Palette.h"
#include "pantrel/Geometry.h"
#include "platform/error/Fatal.h"

namespace facetta {
namespace {

QPainterPath roundedRectangle(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QColor alphaVariant(QColor color, float alpha) {
    color.setAlphaF(alpha);
    return color;
}

StateColors sameInEveryState(const QColor& enabled, std::optional<QColor> highlight = std::nullopt) {
    return StateColors::with(enabled, std::nullopt, highlight, std::nullopt,
                             StateColors::ReplacementPolicy::sameAsEnabled);
}

QGradientStops evenly(const QColor& start, const QColor& end) { return {{0.0, start}, {1.0, end}}; }

}  // namespace

// A stroke is centred on its path, so the path moves in by half the border width to keep the whole
// stroke within the frame. A frame of 100 × 30 with a border of 2 gives 98 × 28, and the stroke
// then reaches just to the frame's edge.
QRectF backgroundRect(const QRectF& frame, qreal borderWidth) {
    const qreal inset = borderWidth / 2;
    return frame.adjusted(inset, inset, -inset, -inset);
}

// Fills and strokes the same path, the stroke last so that its inner half covers the fill. The
// inset rectangle is returned as the room left for the cell's content.
QRectF ButtonCellBackgroundDrawable::customDraw(QPainter& painter, const QRectF& rect) const {
    const QRectF inner = backgroundRect(rect, borderWidth());
    const QPainterPath path = roundedRectangle(inner, cornerRadius());
    painter.save();
    painter.fillPath(path, fillColor());
    // The test is needed because a QPen of width 0 is cosmetic and would still draw a hairline.
    if (borderWidth() > 0) painter.strokePath(path, QPen(strokeColor(), borderWidth()));
    painter.restore();
    return inner;
}

// An unknown number is fatal before anything is stored, so what this method leaves in colorStyle_
// converts back to a Style; configure relies on that when it dereferences the result unchecked.
void ColorBackgroundButtonCell::setColorStyle(int rawValue) {
    const auto style = platform::fromRaw<Style>(rawValue);
    if (!style) platform::fatal("ColorBackgroundButtonCell has no colour style " + std::to_string(rawValue));
    colorStyle_ = rawValue;
    applyStyle(*style);
}

void ColorBackgroundButtonCell::applyStyle(Style style) {
    switch (style) {
        case Style::account: {
            const QColor& account = Palette::accountButtonColor();
            cornerRadiusTheme = 5.0f;
            fillTheme = StateColors::with(account, std::nullopt, pantrel::highlight(account, 0.1),
                                          pantrel::highlight(account, 0.05),
                                          StateColors::ReplacementPolicy::alphaChange);
            textTheme = sameInEveryState(Qt::white);
            break;
        }
        case Style::menu: {
            const QSizeF size = controlView() ? controlView()->frameSize() : QSizeF(0, 0);
            // Half the shorter side gives fully rounded ends: a view of 120 × 30 gets a radius of
            // 15. Without a view the radius is 0. The size is read when the style is applied, not
            // at each drawing.
            cornerRadiusTheme = StateFloats::with(std::min(size.width(), size.height()) / 2);
            const QColor& menu = Palette::menuButtonColor();
            fillTheme = StateColors::with(menu, alphaVariant(menu, 0.75f), std::nullopt, std::nullopt,
                                          StateColors::ReplacementPolicy::sameAsEnabled);
            break;
        }
        // Both styles are outlines that differ in their colour alone. The text takes over the
        // border's theme, so title and outline change together from state to state.
        case Style::support:
        case Style::accountManage: {
            const QColor& color =
                style == Style::support ? Palette::supportButtonColor() : Palette::regularTextColor();
            cornerRadiusTheme = 5.0f;
            borderWidthTheme = 1.0f;
            borderTheme = sameInEveryState(color, pantrel::highlight(color, 0.7));
            textTheme = borderTheme;
            break;
        }
    }
    // A cell may be styled before it has a view; there is nothing to redraw then.
    if (auto* view = controlView()) view->setNeedsDisplay();
}

// Applies the stored style again, which reads the colours from Palette anew; the scheme itself is
// not needed here.
void ColorBackgroundButtonCell::configure(platform::ColorScheme) {
    applyStyle(*platform::fromRaw<Style>(colorStyle_));
}

void ColorBackgroundButtonCell::drawInterior(QPainter& painter, const QRectF& frame) {
    // customDraw runs first, as the argument, so the background lies under the title and the title
    // is laid out inside the border.
    AttributedTextButtonCell::drawInterior(painter, customDraw(painter, frame));
}

void GradientBackgroundButtonCell::setColorStyle(int rawValue) {
    const auto style = platform::fromRaw<GradientBackgroundButtonStyle>(rawValue);
    if (!style)
        platform::fatal("GradientBackgroundButtonCell: We have no such style " + std::to_string(rawValue));
    colorStyle_ = rawValue;
    applyStyle(*style);
}

void GradientBackgroundButtonCell::applyStyle(GradientBackgroundButtonStyle style) {
    // The custom style leaves gradients, radius and text theme as they were set from outside.
    if (style == GradientBackgroundButtonStyle::custom) return;
    const SimpleGradient green{Palette::regularActionButtonStartColor(),
                               Palette::regularActionButtonEndColor()};
    // Hover gets the same green as the enabled state, so hovering shows in the shadow and not in
    // the fill. The disabled and highlight gradients are left to be derived from the green.
    setupGradients(green, std::nullopt, green);
    cornerRadius = 5;
    // White reads at under 2:1 on the pale green; the interface's deep blue reads at about 5:1.
    const QColor& text = Palette::actionButtonTitleColor();
    textTheme = StateColors::with(text, std::nullopt, pantrel::shadow(text, 0.4), text,
                                  StateColors::ReplacementPolicy::shadowed);
    if (auto* view = controlView()) {
        // The shadow starts invisible, at opacity 0. It has to be set all the same, since
        // updateHoverShadow changes an existing shadow and does not create one.
        view->setShadow({.offset = QSizeF(1, 3),
                         .radius = 2,
                         .color = Palette::regularActionButtonEndColor(),
                         .opacity = 0});
    }
    hasHoverShadow = true;
}

// Fills the gradients of all four states. A state without a pair of its own is derived from the
// enabled pair: disabled at half opacity, hover shaded by 0.1 and highlight by 0.2, so a press
// looks stronger than a hover.
void GradientBackgroundButtonCell::setupGradients(const SimpleGradient& enabled,
                                                  std::optional<SimpleGradient> disabled,
                                                  std::optional<SimpleGradient> hover,
                                                  std::optional<SimpleGradient> highlight) {
    const QColor& start = enabled.startColor;
    const QColor& end = enabled.endColor;
    auto stops = [](const SimpleGradient& pair) { return evenly(pair.startColor, pair.endColor); };
    enabledGradient = evenly(start, end);
    disabledGradient =
        disabled ? stops(*disabled) : evenly(alphaVariant(start, 0.5f), alphaVariant(end, 0.5f));
    hoverGradient = hover ? stops(*hover) : evenly(pantrel::shadow(start, 0.1), pantrel::shadow(end, 0.1));
    highlightGradient =
        highlight ? stops(*highlight) : evenly(pantrel::shadow(start, 0.2), pantrel::shadow(end, 0.2));
}

// The order decides: a disabled cell ignores pointer and press, and a pressed cell that is also
// hovered shows the highlight.
const std::optional<QGradientStops>& GradientBackgroundButtonCell::stateGradient() const {
    if (!isEnabled) return disabledGradient;
    if (isHighlighted) return highlightGradient;
    if (isHovered()) return hoverGradient;
    return enabledGradient;
}

void GradientBackgroundButtonCell::updateHoverShadow() {
    auto* view = controlView();
    if (!hasHoverShadow || !view) return;
    auto shadow = view->shadow();
    if (!shadow) return;
    // The conditional takes in the whole condition: 0.5 for an enabled cell that is pressed or
    // hovered, otherwise 0.
    shadow->opacity = isEnabled && (isHighlighted || isHovered()) ? 0.5 : 0;
    view->setShadow(*shadow);
}

void GradientBackgroundButtonCell::drawInterior(QPainter& painter, const QRectF& frame) {
    const auto& gradient = stateGradient();
    if (gradient) {
        // The angle is y-up; the line is turned into the frame's y-down coordinates.
        const qreal height = frame.top() + frame.bottom();
        // Subtracting from top plus bottom mirrors the frame onto itself: for a frame from 10 to
        // 40 the sum is 50, so 10 becomes 40 and 40 becomes 10. The same subtraction brings the
        // line's end points back.
        const auto [start, end] = pantrel::gradientLine(pantrel::flipped(frame, height), angle);
        QLinearGradient linear(QPointF(start.x(), height - start.y()), QPointF(end.x(), height - end.y()));
        linear.setStops(*gradient);
        painter.save();
        painter.fillPath(roundedRectangle(frame, cornerRadius), linear);
        painter.restore();
    }
    updateHoverShadow();
    AttributedTextButtonCell::drawInterior(painter, frame);
}

}  // namespace facetta
