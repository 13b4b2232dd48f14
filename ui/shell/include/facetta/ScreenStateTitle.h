#pragma once

#include <QColor>
#include <QString>

#include "facetta/ScreenState.h"
#include "tessary/ConnectionState.h"

namespace platform {
enum class ColorScheme;
}

namespace facetta {

// The status line of the tray menu: a text, its colour and the direction its own script reads
// in. An English line stays left to right in a right-to-left program, so that its "…" stays at
// its end; it is still placed at the program's leading edge.
struct StatusTitle {
    QString text;
    QColor color;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    friend bool operator==(const StatusTitle&, const StatusTitle&) = default;
};

// Green while on or on its way up, red while off or on its way down.
StatusTitle statusAttributedTitle(ScreenState state);
// The same with the colour for a scheme, so that the line stays readable on a dark menu.
StatusTitle statusAttributedTitle(ScreenState state, platform::ColorScheme scheme);

ScreenState screenState(tessary::ConnectionState state);

}  // namespace facetta
