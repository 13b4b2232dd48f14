#pragma once

#include <QGuiApplication>
#include <string>

#include "facetta/FrameworkBundle.h"

namespace views_test {

// The interface library's bundle, where contents are registered.
inline const std::string kFacetta(facetta::kFrameworkBundleIdentifier);

// The program's layout direction for one scope, left to right again after it.
struct ScopedLayoutDirection {
    explicit ScopedLayoutDirection(Qt::LayoutDirection direction) { QGuiApplication::setLayoutDirection(direction); }
    ~ScopedLayoutDirection() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    ScopedLayoutDirection(const ScopedLayoutDirection&) = delete;
    ScopedLayoutDirection& operator=(const ScopedLayoutDirection&) = delete;
};

}  // namespace views_test
