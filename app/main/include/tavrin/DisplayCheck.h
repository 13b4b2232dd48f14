#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tavrin {

struct DisplayCheck {
    // Why none of the displays opens, as one line naming each; none when one opens, or when a
    // platform tried needs no display server (offscreen, vnc, linuxfb, ...).
    std::optional<std::string> missing;
    // The X connection that answered, to be let go once the application has its own: closed at
    // once, it could be the server's last client, and an X server that resets when its last
    // client leaves (Xvfb does by default) refuses the application's connection while it resets.
    std::shared_ptr<void> held;
};

// Qt ends a program that cannot open a display with an abort: a core, a crash record and a hint
// to reinstall. Asked before the application object exists, it opens the displays Qt would try,
// in its order (the platforms named by "-platform" or QT_QPA_PLATFORM, else Wayland where one is
// named and X11).
DisplayCheck checkDisplay(int argc, char** argv);

}  // namespace tavrin
