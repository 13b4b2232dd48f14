#include "tavrin/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <expected>
#include <memory>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/files/UnixSocket.h"

namespace tavrin {
namespace {

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

// The value after Qt's option `name` ("-name" or "--name"); the last one counts.
std::optional<std::string_view> option(int argc, char** argv, std::string_view name) {
    std::optional<std::string_view> value;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.starts_with("--")) argument.remove_prefix(1);
        if (argument.starts_with('-') && argument.substr(1) == name) value = argv[i + 1];
    }
    return value;
}

// The platforms named as Qt reads them: a "-platform" argument before QT_QPA_PLATFORM, each a
// ';'-separated list of names with options after a ':'. Empty when none is named.
std::vector<std::string_view> namedPlatforms(int argc, char** argv) {
    std::string_view named = option(argc, argv, "platform").value_or(variable("QT_QPA_PLATFORM"));
    std::vector<std::string_view> platforms;
    while (!named.empty()) {
        const auto end = named.find(';');
        const std::string_view entry = named.substr(0, end);
        if (!entry.empty()) platforms.push_back(entry.substr(0, entry.find(':')));
        named = end == std::string_view::npos ? std::string_view() : named.substr(end + 1);
    }
    return platforms;
}

// What Qt 6.4 tries when no platform is named: Wayland first when WAYLAND_DISPLAY is set (even
// empty) or the session is a Wayland one, then X11 whatever DISPLAY says.
std::vector<std::string_view> defaultPlatforms() {
    std::vector<std::string_view> platforms;
    if (std::getenv("WAYLAND_DISPLAY") != nullptr || variable("XDG_SESSION_TYPE") == "wayland")
        platforms.push_back("wayland");
    platforms.push_back("xcb");
    return platforms;
}

// The X display that Qt's xcb plugin would open ("-display", else DISPLAY), opened as it does:
// the connection, or why it cannot be made.
std::expected<std::shared_ptr<void>, std::string> openX11(int argc, char** argv) {
    const std::string display(option(argc, argv, "display").value_or(variable("DISPLAY")));
    if (display.empty()) return std::unexpected("DISPLAY is not set");
    std::shared_ptr<xcb_connection_t> connection(xcb_connect(display.c_str(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0) {
        return std::unexpected("the X display " + display + " cannot be opened");
    }
    return connection;
}

// The compositor's socket found as the Wayland client library finds it (a socket handed over in
// WAYLAND_SOCKET, else WAYLAND_DISPLAY or "wayland-0", under XDG_RUNTIME_DIR unless absolute):
// why nothing answers there, or nothing. Where Qt has no Wayland plugin an answering compositor
// still counts: Qt then ends as it would have.
std::expected<std::shared_ptr<void>, std::string> openWayland() {
    if (!variable("WAYLAND_SOCKET").empty()) return nullptr;
    const char* named = std::getenv("WAYLAND_DISPLAY");
    const std::string name = named != nullptr ? named : "wayland-0";
    std::filesystem::path socket(name);
    if (socket.is_relative()) {
        const auto runtime = variable("XDG_RUNTIME_DIR");
        if (runtime.empty()) return std::unexpected("XDG_RUNTIME_DIR is not set for the Wayland display " + name);
        socket = std::filesystem::path(runtime) / name;
    }
    if (!platform::acceptsConnections(socket)) {
        return std::unexpected("the Wayland display " + socket.string() + " cannot be opened");
    }
    return nullptr;
}

}  // namespace

DisplayCheck checkDisplay(int argc, char** argv) {
    const auto named = namedPlatforms(argc, argv);
    const auto platforms = named.empty() ? defaultPlatforms() : named;
    std::vector<std::string> faults;
    for (const std::string_view platform : platforms) {
        std::expected<std::shared_ptr<void>, std::string> opened;
        if (platform == "xcb") {
            opened = openX11(argc, argv);
        } else if (platform.starts_with("wayland")) {
            opened = openWayland();
        } else {
            return {};  // offscreen, vnc, linuxfb, eglfs: no display server needed
        }
        if (opened) return {.missing = std::nullopt, .held = std::move(*opened)};
        faults.push_back(std::move(opened.error()));
    }
    std::string said;
    if (named.empty() && platforms.size() == 1 && faults.front() == "DISPLAY is not set") {
        said = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    } else {
        for (const auto& fault : faults) said += (said.empty() ? "" : ", and ") + fault;
    }
    return {.missing = "no display to open the window on: " + said, .held = nullptr};
}

}  // namespace tavrin
