#pragma once

#include <QGradientStops>
#include <array>
#include <optional>

#include "facetta/ButtonCells.h"
#include "facetta/CellProtocols.h"
#include "facetta/Theme.h"
#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// The rectangle a background of that border width is drawn in: inset by half the border on every
// side, so the whole border lies inside the cell, and the title is laid out inside it.
QRectF backgroundRect(const QRectF& frame, qreal borderWidth);

// A cell that fills and strokes a rounded background before its title and image.
class ButtonCellBackgroundDrawable {
public:
    virtual ~ButtonCellBackgroundDrawable() = default;

    virtual qreal cornerRadius() const = 0;
    virtual QColor fillColor() const = 0;
    virtual QColor strokeColor() const = 0;
    virtual qreal borderWidth() const = 0;
    // Fills and strokes the rounded background rectangle; returns that rectangle.
    virtual QRectF customDraw(QPainter& painter, const QRectF& rect) const;
};

// A cell whose fill, border, border width and corner radius each follow its state, set up by
// four named colour styles.
class ColorBackgroundButtonCell : public AttributedTextButtonCell,
                                  public ButtonCellBackgroundDrawable,
                                  public AppearenceConfigurable {
public:
    enum class Style { account = 0, menu = 1, support = 2, accountManage = 3 };

    StateFloats cornerRadiusTheme = 0.0f;
    StateFloats borderWidthTheme = 0.0f;
    StateColors borderTheme = StateColors::clear();
    StateColors fillTheme = StateColors::clear();

    QColor fillColor() const override { return fillTheme.value(controlState()); }
    QColor strokeColor() const override { return borderTheme.value(controlState()); }
    qreal cornerRadius() const override { return cornerRadiusTheme.value(controlState()); }
    qreal borderWidth() const override { return borderWidthTheme.value(controlState()); }

    int colorStyle() const { return colorStyle_; }
    // Stores the raw value, then applies its style; a value outside the styles is a fatal stop.
    void setColorStyle(int rawValue);
    // A style sets only what it names; the menu radius is half the control's shorter side now.
    void applyStyle(Style style);
    // The style again, so derived colours and the menu radius are made anew.
    void configure(platform::ColorScheme appearance) override;

    void drawInterior(QPainter& painter, const QRectF& frame) override;

private:
    int colorStyle_ = 0;
};

// The named set-ups of GradientBackgroundButtonCell.
enum class GradientBackgroundButtonStyle { custom = 0, regularGreen = 1 };

// A cell that fills a rounded background with a gradient chosen by its state, and can let the
// control's shadow follow hover and press.
class GradientBackgroundButtonCell : public AttributedTextButtonCell {
public:
    qreal cornerRadius = 0;
    qreal angle = 90;  // degrees, y up: 90 runs bottom to top
    std::optional<QGradientStops> enabledGradient;
    std::optional<QGradientStops> disabledGradient;
    std::optional<QGradientStops> hoverGradient;
    std::optional<QGradientStops> highlightGradient;
    bool hasHoverShadow = false;

    int colorStyle() const { return colorStyle_; }
    // Stores the raw value, then applies its style; a value outside the styles is a fatal stop.
    void setColorStyle(int rawValue);
    void applyStyle(GradientBackgroundButtonStyle style);

    // A missing state derives from the enabled pair: disabled both colours at alpha 0.5, hover
    // both shadowed by 0.1, pressed both shadowed by 0.2.
    void setupGradients(const SimpleGradient& enabled, std::optional<SimpleGradient> disabled = std::nullopt,
                        std::optional<SimpleGradient> hover = std::nullopt,
                        std::optional<SimpleGradient> highlight = std::nullopt);
    // The gradient for the current state; none paints no background.
    const std::optional<QGradientStops>& stateGradient() const;
    // The control's shadow shows (opacity 0.5) while the enabled cell is pressed or hovered.
    void updateHoverShadow();
    void controlDidChangeState() override { updateHoverShadow(); }

    void drawInterior(QPainter& painter, const QRectF& frame) override;

private:
    int colorStyle_ = 0;
};

}  // namespace facetta

template <>
struct platform::RawValues<facetta::ColorBackgroundButtonCell::Style> {
    using RawValue = int;
    static constexpr std::string_view kTypeName = "ColorBackgroundButtonCell.Style";
    using S = facetta::ColorBackgroundButtonCell::Style;
    static constexpr std::array allCases{S::account, S::menu, S::support, S::accountManage};
};

template <>
struct platform::RawValues<facetta::GradientBackgroundButtonStyle> {
    using RawValue = int;
    static constexpr std::string_view kTypeName = "GradientBackgroundButtonStyle";
    using S = facetta::GradientBackgroundButtonStyle;
    static constexpr std::array allCases{S::custom, S::regularGreen};
};
