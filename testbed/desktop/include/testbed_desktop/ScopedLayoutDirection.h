#pragma once

#include <QGuiApplication>

namespace testbed_desktop {

// The program's layout direction for one scope, left to right again after it.
struct ScopedLayoutDirection {
    explicit ScopedLayoutDirection(Qt::LayoutDirection direction) {
        QGuiApplication::setLayoutDirection(direction);
    }
    ~ScopedLayoutDirection() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    ScopedLayoutDirection(const ScopedLayoutDirection&) = delete;
    ScopedLayoutDirection& operator=(const ScopedLayoutDirection&) = delete;
};

}  // namespace testbed_desktop
