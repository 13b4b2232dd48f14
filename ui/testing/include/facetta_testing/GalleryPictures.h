#pragma once

#include <QColor>
#include <QImage>
#include <optional>
#include <string>

class QWidget;

namespace facetta_testing {

// A widget and its children rendered at device pixel ratio 2 over `ground`, as a 2x screen shows
// them: a grab() would take the offscreen screen's ratio of 1.
QImage pictureAt2x(QWidget& widget, const QColor& ground = Qt::transparent);

// The interface's font family, set as the program sets it once it has started (without it the
// font service falls back to the system font), for the scope only: the setting is stored in the
// user defaults, which other tests of the same home read.
class ScopedInterfaceFont {
public:
    ScopedInterfaceFont();
    ~ScopedInterfaceFont();
    ScopedInterfaceFont(const ScopedInterfaceFont&) = delete;
    ScopedInterfaceFont& operator=(const ScopedInterfaceFont&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace facetta_testing
