#pragma once

#include <QPainter>
#include <memory>
#include <string>

#include "facetta/ApplicationScreenViewController.h"
#include "facetta/ContentRegistry.h"
#include "facetta/ControllerWidget.h"
#include "facetta/DrawerWidget.h"
#include "facetta/FrameworkBundle.h"

namespace root_testing {

// A plain, light page in place of the main screen's widget while the library has none.
class MainScreenStandIn : public facetta::ControllerWidget {
public:
    MainScreenStandIn() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(245, 248, 255));
        painter.drawRoundedRect(QRectF(rect()).adjusted(24, 44, -24, -24), 12, 12);
        painter.setPen(QColor(40, 60, 110));
        painter.drawText(rect(), Qt::AlignCenter, "main screen");
    }
};

// Registers the stand-in unless the library brings the main screen's own widget.
inline void ensureMainScreenContent() {
    if (facetta::Nib::forClass<facetta::ApplicationScreenViewController>()) return;
    facetta::ContentRegistry::shared().add(std::string(facetta::kFrameworkBundleIdentifier),
                                           std::string(facetta::ApplicationScreenViewController::kTypeName),
                                           [](QObject*) { return std::make_unique<MainScreenStandIn>(); });
}

// The main screen's drawer within a window; none while the stand-in takes the screen's place.
inline facetta::DrawerWidget* drawerIn(QWidget& window) {
    for (auto* child : window.findChildren<QWidget*>()) {
        if (auto* drawer = dynamic_cast<facetta::DrawerWidget*>(child)) return drawer;
    }
    return nullptr;
}

}  // namespace root_testing
