#include "tavrin/DisplayCheck.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace tavrin {
namespace {

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

// The platforms named as Qt reads them: a "-platform" argument before QT_QPA_PLATFORM, each a
// ';'-separated list of names with options after a ':'. Empty when none is named.
std::vector<std::string_view> namedPlatforms(int argc, char** argv) {
    std::string_view named = variable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-platform" || argument == "--platform") named = argv[i + 1];
    }
    std::vector<std::string_view> platforms;
    while (!named.empty()) {
        const auto end = named.find(';');
        const std::string_view entry = named.substr(0, end);
        if (!entry.empty()) platforms.push_back(entry.substr(0, entry.find(':')));
        named = end == std::string_view::npos ? std::string_view() : named.substr(end + 1);
    }
    return platforms;
}

}  // namespace

std::optional<std::string> missingDisplay(int argc, char** argv) {
    const bool x11 = !variable("DISPLAY").empty();
    // Without WAYLAND_DISPLAY a Wayland client connects to the session's default socket, which
    // Qt tries in a Wayland session only.
    const bool wayland = !variable("WAYLAND_DISPLAY").empty() || !variable("WAYLAND_SOCKET").empty() ||
                         variable("XDG_SESSION_TYPE") == "wayland";
    bool needsX11 = false;
    bool needsWayland = false;
    const auto platforms = namedPlatforms(argc, argv);
    if (platforms.empty()) {
        needsX11 = needsWayland = true;
    }
    for (const std::string_view platform : platforms) {
        if (platform == "xcb") {
            needsX11 = true;
        } else if (platform.starts_with("wayland")) {
            needsWayland = true;
        } else {
            return std::nullopt;  // offscreen, vnc, linuxfb, eglfs: no display server needed
        }
    }
    if ((needsX11 && x11) || (needsWayland && wayland)) return std::nullopt;
    const std::string what = needsX11 && needsWayland ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                             : needsX11               ? "DISPLAY is not set"
                                                      : "WAYLAND_DISPLAY is not set";
    return "no display to open the window on: " + what;
}

}  // namespace tavrin
