#pragma once

#include <optional>
#include <string>

namespace tavrin {

// Qt ends a program that finds no display with an abort: a core, a crash record and a hint to
// reinstall. Asked before the application object exists: what is missing when none of the window
// systems Qt would try (the platform named by "-platform" or QT_QPA_PLATFORM, else X11 and
// Wayland) has a display to connect to, as one line; none when one has, or when the platform
// named needs no display server (offscreen, vnc, linuxfb, ...).
std::optional<std::string> missingDisplay(int argc, char** argv);

}  // namespace tavrin
