/*
 * Supplies the gradients for the connection states and the colour and number sets that controls
 * look up by their state. A set is built from its enabled value: what the caller gives is taken as
 * it is, and the gaps are filled from the enabled value, for colours by a replacement policy.
 * Lookups for both kinds go through one helper, so colours and numbers follow the same order of
 * precedence.
 */
#include "facetta/Theme.h"

#include "facetta/Palette.h"
#include "pantrel/Geometry.h"

namespace facetta {
namespace {

QColor withAlpha(QColor color, float alpha) {
    // Replaces the alpha rather than multiplying it: a colour at 0.3 asked for 0.5 becomes more
    // opaque.
    color.setAlphaF(alpha);
    return color;
}

// Disabled wins over highlighted and highlighted over hovered, so a pressed control under the
// pointer gets its highlighted value. The result refers to one of the arguments, which must
// therefore outlive it.
template <class T>
const T& pick(const ControlState& state, const T& disabled, const T& highlighted, const T& hovered, const T& enabled) {
    if (!state.enabled) return disabled;
    if (state.highlighted) return highlighted;
    if (state.hovered) return hovered;
    return enabled;
}

}  // namespace

const SimpleGradient& SimpleGradient::disconnected() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const SimpleGradient gradient{Palette::fromComponents(252, 1, 1, 1), Palette::fromComponents(255, 57, 57, 1)};
    return gradient;
}

const SimpleGradient& SimpleGradient::connecting() {
    static const SimpleGradient gradient{Palette::fromComponents(255, 199, 1, 1), Palette::fromComponents(254, 223, 1, 1)};
    return gradient;
}

const SimpleGradient& SimpleGradient::connected() {
    static const SimpleGradient gradient{Palette::fromComponents(23, 211, 148, 1), Palette::fromComponents(85, 255, 194, 1)};
    return gradient;
}

StateColors StateColors::with(const QColor& enabled, std::optional<QColor> disabled, std::optional<QColor> highlight,
                              std::optional<QColor> hover, ReplacementPolicy policy) {
    // The enabled colour is the starting point for all three, which is all that the sameAsEnabled
    // policy needs.
    QColor derivedDisabled = enabled;
    QColor derivedHighlight = enabled;
    QColor derivedHover = enabled;
    switch (policy) {
        case ReplacementPolicy::alphaChange:
            derivedDisabled = withAlpha(enabled, 0.5f);
            // An opaque enabled colour gives a hover at alpha 0.1, fainter than the disabled one
            // at 0.5.
            derivedHover = withAlpha(enabled, 0.1f);
            derivedHighlight = pantrel::highlight(enabled, 0.2);
            break;
        case ReplacementPolicy::shadowed:
            derivedDisabled = withAlpha(enabled, 0.5f);
            derivedHover = pantrel::shadow(enabled, 0.1);
            derivedHighlight = pantrel::shadow(enabled, 0.4);
            break;
        case ReplacementPolicy::sameAsEnabled:
            break;
    }
    // A given colour replaces the derived one for its own state alone; the other gaps still follow
    // the policy.
    return StateColors{.disabledColor = disabled.value_or(derivedDisabled),
                       .highlightColor = highlight.value_or(derivedHighlight),
                       .hoverColor = hover.value_or(derivedHover),
                       .enabledColor = enabled};
}

StateColors StateColors::clear() {
    const QColor clear(Qt::transparent);
    return StateColors{.disabledColor = clear, .highlightColor = clear, .hoverColor = clear, .enabledColor = clear};
}

const QColor& StateColors::value(const ControlState& state) const {
    // The reference points into this set, so it must not be kept longer than the set.
    return pick(state, disabledColor, highlightColor, hoverColor, enabledColor);
}

StateFloats StateFloats::with(double enabled, std::optional<double> disabled, std::optional<double> highlight,
                              std::optional<double> hover) {
    StateFloats floats;
    // There is no policy for numbers: with(1.0, 0.5) gives 0.5 when disabled and 1.0 in the other
    // states.
    floats.enabledValue = enabled;
    floats.disabledValue = disabled.value_or(enabled);
    floats.highlightValue = highlight.value_or(enabled);
    floats.hoverValue = hover.value_or(enabled);
    return floats;
}

double StateFloats::value(const ControlState& state) const {
    return pick(state, disabledValue, highlightValue, hoverValue, enabledValue);
}

}  // namespace facetta
