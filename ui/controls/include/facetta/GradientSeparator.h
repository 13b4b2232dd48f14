#pragma once

#include <QColor>
#include <QPointer>
#include <optional>
#include <string_view>

#include "facetta/CustomContentView.h"
#include "facetta/GradientViews.h"

namespace facetta {

// A horizontal line of two gradient halves that fade from the background into the line colour
// and out again; its content (the two halves, side by side) is registered under its name.
class GradientSeparator : public CustomContentView {
public:
    static constexpr std::string_view kTypeName = "GradientSeparator";

    GradientSeparator(Construction construction, QWidget* parent = nullptr);

    // Outlets the content connects: the right and the left half.
    QPointer<GradientView> rightGradient;
    QPointer<GradientView> leftGradient;

    // Strongest in the middle, fading into the background (clear without one) at both ends. Both
    // halves must be connected.
    void setup(const QColor& color, const std::optional<QColor>& background = std::nullopt);
};

}  // namespace facetta
