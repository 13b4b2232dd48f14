#pragma once

#include <QColor>
#include <QPalette>

#include "platform/desktop/Appearance.h"
#include "platform/notifications/ObserverToken.h"

namespace facetta {

// The program's palette for a scheme: Fusion's own for light; for dark, a whole palette of greys
// with the interface's text colour, every role of every group set. Both keep the desktop's
// highlight, and links take the focus colour.
QPalette applicationPalette(platform::ColorScheme scheme, const QColor& highlight);

// Keeps the application's palette on the appearance's scheme: set at once and after each change,
// so standard widgets match the painted ones; widgets re-tint on QEvent::PaletteChange.
class AppearancePalette {
public:
    AppearancePalette();
    AppearancePalette(const AppearancePalette&) = delete;
    AppearancePalette& operator=(const AppearancePalette&) = delete;

private:
    void apply(platform::ColorScheme scheme) const;

    QColor desktopHighlight_;  // the platform palette's, from before ours was set
    platform::ObserverToken token_;
};

}  // namespace facetta
