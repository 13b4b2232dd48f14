#include "DemoScreen.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <thread>

#include "testbed/FirstLine.h"
#include "testbed/RunProgram.h"

namespace testbed::demo {

namespace {

constexpr auto kServerStartBound = std::chrono::seconds(15);

}  // namespace

std::expected<std::unique_ptr<DemoScreen>, std::string> DemoScreen::start() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return std::unexpected("no pipe for Xvfb's display");
    // Without -auth every local client may connect: the client runs as another user.
    auto server = ChildProcess::spawn(
        {.arguments = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
         .environment = environmentWith({}),
         .extraDescriptor = ends[1]});
    close(ends[1]);
    if (!server) {
        close(ends[0]);
        return std::unexpected(server.error());
    }
    auto number = readFirstLine(ends[0], kServerStartBound, "Xvfb");
    close(ends[0]);
    if (!number) return std::unexpected(number.error());
    return std::unique_ptr<DemoScreen>(new DemoScreen(std::move(*server), ":" + *number));
}

DemoScreen::~DemoScreen() { server_.stop(); }

bool DemoScreen::xdotool(std::vector<std::string> arguments, std::string* output) const {
    arguments.insert(arguments.begin(), {"env", "DISPLAY=" + display_, "xdotool"});
    const auto result = runProgram(arguments);
    if (output && result) *output = result->output;
    return result && result->exitStatus == 0;
}

std::optional<std::string> DemoScreen::awaitWindow(std::chrono::seconds bound) const {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string found;
        if (xdotool({"search", "--onlyvisible", "--classname", "tavrin"}, &found) && !found.empty()) {
            std::istringstream lines(found);
            std::string first;
            std::getline(lines, first);
            return first;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return std::nullopt;
}

bool DemoScreen::click(const std::string& window, int x, int y) const {
    return xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

bool DemoScreen::scrollDown(const std::string& window, int x, int y, int steps) const {
    return xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
                    "--repeat", std::to_string(steps), "--delay", "20", "5"});
}

bool DemoScreen::moveTo(const std::string& window, int x, int y) const {
    return xdotool({"windowmove", "--sync", window, std::to_string(x), std::to_string(y)});
}

bool DemoScreen::type(const std::string& text) const { return xdotool({"type", "--delay", "30", text}); }

bool DemoScreen::key(const std::string& keys) const { return xdotool({"key", keys}); }

std::size_t DemoScreen::pixels(std::optional<Area> area) const {
    std::vector<std::string> command{"/usr/bin/import", "-display", display_, "-window", "root"};
    if (area) {
        command.insert(command.end(),
                       {"-crop", std::to_string(area->width) + "x" + std::to_string(area->height) + "+" +
                                     std::to_string(area->x) + "+" + std::to_string(area->y)});
    }
    command.push_back("rgb:-");
    const auto result = runProgram(command);
    return result && result->exitStatus == 0 ? std::hash<std::string>{}(result->output) : 0;
}

namespace {

// Until two looks in a row, a while apart, see the same pixels, and those differ from `before`.
bool awaitSettled(const std::function<std::size_t()>& look, std::size_t before, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::size_t last = look();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const std::size_t now = look();
        if (now == last && now != before) return true;
        last = now;
    }
    return false;
}

}  // namespace

bool DemoScreen::awaitNewScreen(std::size_t before, std::chrono::seconds bound) const {
    return awaitSettled([this] { return pixels(); }, before, bound);
}

bool DemoScreen::awaitStill(Area area, std::chrono::seconds bound) const {
    return awaitSettled([this, area] { return pixels(area); }, 0, bound);
}

bool DemoScreen::shoot(const std::filesystem::path& picture) const {
    // The screen's empty (black) margin is cut off: what is left is the windows.
    const auto result = runProgram(
        {"/usr/bin/import", "-display", display_, "-window", "root", "-trim", "+repage", picture.string()});
    return result && result->exitStatus == 0;
}

}  // namespace testbed::demo
