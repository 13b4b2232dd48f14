#pragma once

#include <QColor>
#include <QGradientStops>
#include <concepts>
#include <optional>

namespace facetta {

// The state a themed control shows; one precedence picks its value: disabled, then pressed
// (highlighted), then hovered, then enabled.
struct ControlState {
    bool enabled = true;
    bool highlighted = false;
    bool hovered = false;
};

// Two colours of a gradient, start first.
struct SimpleGradient {
    QColor startColor;
    QColor endColor;

    static SimpleGradient with(QColor start, QColor end) { return {std::move(start), std::move(end)}; }
    // Evenly spaced stops of the two colours.
    std::optional<QGradientStops> gradient() const { return QGradientStops{{0.0, startColor}, {1.0, endColor}}; }

    static const SimpleGradient& disconnected();
    static const SimpleGradient& connecting();
    static const SimpleGradient& connected();
};

struct StateColors {
    enum class ReplacementPolicy { alphaChange, shadowed, sameAsEnabled };

    QColor disabledColor;
    QColor highlightColor;
    QColor hoverColor;
    QColor enabledColor;

    // Given colours are taken as they are; missing ones derive from the enabled colour by policy.
    static StateColors with(const QColor& enabledColor, std::optional<QColor> disabledColor = std::nullopt,
                            std::optional<QColor> highlightColor = std::nullopt,
                            std::optional<QColor> hoverColor = std::nullopt,
                            ReplacementPolicy policy = ReplacementPolicy::alphaChange);
    static StateColors clear();

    const QColor& value(const ControlState& state) const;
};

struct StateFloats {
    double enabledValue = 0;
    double disabledValue = 0;
    double highlightValue = 0;
    double hoverValue = 0;

    StateFloats() = default;
    // Every value the literal, widened from a 32-bit float (so 0.1f is not 0.1).
    StateFloats(float literal)  // NOLINT: a float literal stands for it
        : enabledValue(literal), disabledValue(literal), highlightValue(literal), hoverValue(literal) {}

    static StateFloats with(double enabledValue, std::optional<double> disabledValue = std::nullopt,
                            std::optional<double> highlightValue = std::nullopt,
                            std::optional<double> hoverValue = std::nullopt);

    double value(const ControlState& state) const;
};

// The types that may theme a control.
template <class T>
concept Theme = std::same_as<T, SimpleGradient> || std::same_as<T, StateColors> || std::same_as<T, StateFloats>;

// A view that carries a theme of one of those types.
template <class V>
concept Themable = Theme<typename V::ThemeType> && requires(V& view, const typename V::ThemeType& theme) {
    { view.theme() } -> std::convertible_to<typename V::ThemeType>;
    view.setTheme(theme);
};

}  // namespace facetta
