#include "facetta/AppearancePalette.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

#include "facetta/Palette.h"

namespace facetta {
namespace {

QPalette fusionPalette() {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion ? fusion->standardPalette() : QPalette();
}

}  // namespace

QPalette applicationPalette(platform::ColorScheme scheme, const QColor& highlight) {
    QPalette palette = fusionPalette();
    if (scheme == platform::ColorScheme::dark) {
        const QColor window(53, 53, 53);
        const QColor base(35, 35, 35);
        const QColor& text = Palette::regularTextColor();
        QColor disabledText = text;
        disabledText.setAlphaF(0.5f);
        for (const auto role : {QPalette::Window, QPalette::Button}) palette.setColor(role, window);
        for (const auto role : {QPalette::Base, QPalette::AlternateBase}) palette.setColor(role, base);
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
            palette.setColor(role, text);
            palette.setColor(QPalette::Disabled, role, disabledText);
        }
        palette.setColor(QPalette::ToolTipBase, window);
    }
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::Link, Palette::focusColor());
    return palette;
}

AppearancePalette::AppearancePalette()
    : desktopHighlight_(QGuiApplication::palette().color(QPalette::Highlight)),
      token_(platform::Appearance::shared().addObserver([this](platform::ColorScheme scheme) { apply(scheme); })) {
    apply(platform::Appearance::shared().scheme());
}

void AppearancePalette::apply(platform::ColorScheme scheme) const {
    QApplication::setPalette(applicationPalette(scheme, desktopHighlight_));
}

}  // namespace facetta
