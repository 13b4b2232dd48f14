#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "testbed/ChildProcess.h"
#include "testbed/TempDir.h"

namespace testbed::demo {

// An X server of the demonstration's own (Xvfb, a child), with the hands and eyes of a person in
// front of it: xdotool for keys and clicks, ImageMagick's import for pictures of the screen. What
// the screen shows is read from the server's frame buffer file, without a program started per look.
class DemoScreen {
public:
    static std::expected<std::unique_ptr<DemoScreen>, std::string> start();
    ~DemoScreen();

    // ":<n>"
    const std::string& display() const { return display_; }

    // The client's first visible window's id once one shows, within the bound; the screen then
    // also knows the client's process, whose turns count in the waits below.
    std::optional<std::string> awaitWindow(std::chrono::seconds bound);
    // Clicks at a point of the window, in its own coordinates.
    bool click(const std::string& window, int x, int y) const;
    // Moves the window, as a person drags it; with no window manager nothing else places it.
    bool moveTo(const std::string& window, int x, int y) const;
    // Turns the wheel down over a point of the window.
    bool scrollDown(const std::string& window, int x, int y, int steps) const;
    bool type(const std::string& text) const;
    bool key(const std::string& keys) const;
    // A part of the screen, in the screen's coordinates.
    struct Area {
        int x, y, width, height;
    };
    // A digest of what the screen, or a part of it, shows.
    std::size_t pixels(std::optional<Area> area = std::nullopt) const;
    // How many bands a part of the screen shows, top to bottom: runs of at least `minimumHeight`
    // pixel rows in each of which some pixel stands out from the part's ground (its top left
    // pixel), as a list's rows of text do; thinner runs (lines, borders) are not counted.
    int bands(Area area, int minimumHeight) const;
    // Waits until the screen, or a part of it, shows something else than `before` and has stopped
    // changing (a transition or animation is over); false when it did not within the bound.
    bool awaitNewScreen(std::size_t before, std::chrono::seconds bound,
                        std::optional<Area> area = std::nullopt) const;
    // Waits until a part of the screen has stopped changing, while other parts may keep moving;
    // false when it did not within the bound.
    bool awaitStill(Area area, std::chrono::seconds bound) const;
    // The windows on the screen, as a PNG.
    bool shoot(const std::filesystem::path& picture) const;

private:
    DemoScreen(std::unique_ptr<TempDir> frames, ChildProcess server, std::string display)
        : frames_(std::move(frames)), server_(std::move(server)), display_(std::move(display)) {}
    bool xdotool(std::vector<std::string> arguments, std::string* output = nullptr) const;
    // The part's pixels, row after row, four bytes each; empty when it cannot be read.
    std::string read(Area area) const;
    bool awaitSettled(const std::function<std::size_t()>& look, std::size_t before,
                      std::chrono::seconds bound) const;

    std::unique_ptr<TempDir> frames_;  // Xvfb's frame buffer, as a file
    ChildProcess server_;
    std::string display_;
    std::optional<pid_t> client_;  // the process of the client's window, once known
};

}  // namespace testbed::demo
