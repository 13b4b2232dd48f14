/*
 * Keeps the application's QPalette in step with the platform's colour scheme. A dark scheme gets a
 * palette built here role by role, the other case gets the standard palette of Qt's Fusion style,
 * and both then receive the desktop's highlight and the library's link colour. AppearancePalette
 * reads the highlight once, subscribes to scheme changes and applies the current scheme straight
 * away, so no change has to happen first.
 */
#include "facetta/AppearancePalette.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

#include "facetta/Palette.h"

namespace facetta {
namespace {

QPalette fusionPalette() {
    // The factory hands over ownership and returns null when the style is not available; a default
    // QPalette stands in then.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion ? fusion->standardPalette() : QPalette();
}

// Every role of every group, so that nothing of Fusion's light palette shows through: its white
// Light role etches disabled menu entries, which on a dark ground made them brighter than enabled ones.
QPalette darkPalette() {
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor& text = Palette::regularTextColor();
    QColor disabledText = text;
    // The disabled foreground is the regular text colour at half opacity, so it follows whatever
    // ground it is drawn on. Placeholder text takes it in all three groups.
    disabledText.setAlphaF(0.5f);
    QPalette palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor& foreground = disabled ? disabledText : text;
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                QPalette::ToolTipText, QPalette::BrightText, QPalette::HighlightedText}) {
            palette.setColor(group, role, foreground);
        }
        palette.setColor(group, QPalette::PlaceholderText, disabledText);
        for (const auto role : {QPalette::Window, QPalette::Button, QPalette::ToolTipBase})
            palette.setColor(group, role, window);
        for (const auto role : {QPalette::Base, QPalette::AlternateBase}) palette.setColor(group, role, base);
        // The etch of disabled text takes Light: the window's own colour leaves none.
        palette.setColor(group, QPalette::Light, disabled ? window : window.lighter(150));
        // The bevel shades derive from the window grey: 53 becomes about 66 at 125 percent
        // lighter, and about 35 at 150 percent darker.
        palette.setColor(group, QPalette::Midlight, window.lighter(125));
        palette.setColor(group, QPalette::Mid, window.darker(130));
        palette.setColor(group, QPalette::Dark, window.darker(150));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    return palette;
}

}  // namespace

QPalette applicationPalette(platform::ColorScheme scheme, const QColor& highlight) {
    QPalette palette = scheme == platform::ColorScheme::dark ? darkPalette() : fusionPalette();
    // Without a group argument setColor writes all groups, so the grey highlight for disabled
    // widgets has to be set after this line or it would be overwritten.
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::Link, Palette::focusColor());
    if (scheme == platform::ColorScheme::dark) {
        palette.setColor(QPalette::LinkVisited, Palette::focusColor());
        palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    }
    return palette;
}

// The desktop's highlight is read before the first setPalette; afterwards the application palette
// would give back the colour set here. The observer captures this, so the object must stay at its
// address while it is subscribed.
AppearancePalette::AppearancePalette()
    : desktopHighlight_(QGuiApplication::palette().color(QPalette::Highlight)),
      token_(platform::Appearance::shared().addObserver([this](platform::ColorScheme scheme) { apply(scheme); })) {
    apply(platform::Appearance::shared().scheme());
}

void AppearancePalette::apply(platform::ColorScheme scheme) const {
    QApplication::setPalette(applicationPalette(scheme, desktopHighlight_));
}

}  // namespace facetta
