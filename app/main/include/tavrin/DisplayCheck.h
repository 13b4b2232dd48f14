#pragma once

#include <optional>
#include <string>

namespace tavrin {

// Qt ends a program that cannot open a display with an abort: a core, a crash record and a hint
// to reinstall. Asked before the application object exists, it opens the displays Qt would try,
// in its order (the platforms named by "-platform" or QT_QPA_PLATFORM, else Wayland where one is
// named and X11), and closes them again: why none of them opens, as one line naming each; none
// when one opens, or when a platform tried needs no display server (offscreen, vnc, linuxfb, ...).
std::optional<std::string> missingDisplay(int argc, char** argv);

}  // namespace tavrin
