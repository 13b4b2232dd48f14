#include "DemoScreen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "testbed/RunProgram.h"
#include "testbed/VirtualDisplay.h"

namespace testbed::demo {

namespace {

constexpr auto kXdotoolBound = std::chrono::seconds(20);
constexpr int kWidth = VirtualDisplay::kWidth, kHeight = VirtualDisplay::kHeight;
// At depth 24 a pixel takes four bytes; the frame buffer file ends with the rows of pixels, after
// the XWD header and colour map.
constexpr off_t kPixelBytes = 4;
constexpr off_t kFrameBytes = off_t{kWidth} * kHeight * kPixelBytes;

}  // namespace

std::expected<std::unique_ptr<DemoScreen>, std::string> DemoScreen::start() {
    auto frames = std::make_unique<TempDir>();
    // The client runs in the bed's namespace and so reaches the server through its socket file.
    // Without -auth every local client may connect: the client runs as another user. The pointer is
    // not drawn into the frame buffer: like the pictures, the looks leave it out.
    auto screen = startVirtualDisplay(
        {.sharedFile = true, .extraArguments = {"-fbdir", frames->path().string(), "-nocursor"}});
    if (!screen) return std::unexpected(screen.error());
    return std::unique_ptr<DemoScreen>(
        new DemoScreen(std::move(frames), std::move(screen->server), screen->name));
}

DemoScreen::~DemoScreen() { server_.stop(); }

bool DemoScreen::xdotool(std::vector<std::string> arguments, std::string* output) const {
    // Bounded: an X server that stops answering (seen once under heavy load, a connection left
    // waiting for its set-up) fails the step rather than holding the demonstration until it is killed
    // with its namespaces still in place.
    arguments.insert(arguments.begin(), {"timeout", std::to_string(kXdotoolBound.count()), "env",
                                         "DISPLAY=" + display_, "xdotool"});
    const auto result = runProgram(arguments);
    if (output && result) *output = result->output;
    return result && result->exitStatus == 0;
}

std::optional<std::string> DemoScreen::awaitWindow(std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string found;
        if (xdotool({"search", "--onlyvisible", "--classname", "tavrin"}, &found) && !found.empty()) {
            std::istringstream lines(found);
            std::string first;
            std::getline(lines, first);
            std::string pid;
            if (xdotool({"getwindowpid", first}, &pid)) client_ = static_cast<pid_t>(std::atol(pid.c_str()));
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

std::string DemoScreen::read(Area part) const {
    if (part.x < 0 || part.y < 0 || part.width <= 0 || part.height <= 0 || part.x + part.width > kWidth ||
        part.y + part.height > kHeight) {
        return {};
    }
    const int file = ::open((frames_->path() / "Xvfb_screen0").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    struct stat status {};
    std::string seen;
    if (::fstat(file, &status) == 0 && status.st_size >= kFrameBytes) {
        const off_t first = status.st_size - kFrameBytes;
        const std::size_t row = static_cast<std::size_t>(part.width * kPixelBytes);
        seen.resize(row * static_cast<std::size_t>(part.height));
        for (int y = 0; y < part.height && !seen.empty(); ++y) {
            const off_t at = first + (off_t{part.y + y} * kWidth + part.x) * kPixelBytes;
            if (::pread(file, seen.data() + row * static_cast<std::size_t>(y), row, at) !=
                static_cast<ssize_t>(row))
                seen.clear();
        }
    }
    ::close(file);
    return seen;
}

std::size_t DemoScreen::pixels(std::optional<Area> area) const {
    const std::string seen = read(area.value_or(Area{0, 0, kWidth, kHeight}));
    return seen.empty() ? 0 : std::hash<std::string>{}(seen);
}

int DemoScreen::bands(Area area, int minimumHeight) const {
    const std::string seen = read(area);
    if (seen.empty()) return 0;
    // Anti-aliased text has pixels far from the ground in every glyph; a gradient or a faint
    // line stays close to it.
    constexpr int kStandsOut = 96;
    const auto channel = [&](std::size_t at) { return static_cast<int>(static_cast<unsigned char>(seen[at])); };
    const auto standsOut = [&](std::size_t at) {
        int distance = 0;
        for (std::size_t c = 0; c < 3; ++c) distance += std::abs(channel(at + c) - channel(c));
        return distance > kStandsOut;
    };
    const std::size_t rowBytes = static_cast<std::size_t>(area.width * kPixelBytes);
    int count = 0, run = 0;
    for (int y = 0; y <= area.height; ++y) {
        bool inked = false;
        for (int x = 0; y < area.height && x < area.width && !inked; ++x) {
            inked = standsOut(static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x * kPixelBytes));
        }
        if (inked) {
            ++run;
            continue;
        }
        if (run >= minimumHeight) ++count;
        run = 0;
    }
    return count;
}

namespace {

// How long a process's main thread has waited for a processor while it could run, from the
// scheduler's statistics; zero when they cannot be read (the process has ended).
std::chrono::nanoseconds waitedForAProcessor(pid_t pid) {
    std::ifstream statistics("/proc/" + std::to_string(pid) + "/schedstat");
    std::int64_t ran = 0, waited = 0;
    statistics >> ran >> waited;
    return std::chrono::nanoseconds(waited);
}

}  // namespace

// Until two looks in a row see the same pixels, and those differ from `before`. Between the looks
// the X server and the client have had 700 ms in which they could draw: on a loaded machine a
// transition stalls while they wait for a processor, and that time does not count.
bool DemoScreen::awaitSettled(const std::function<std::size_t()>& look, std::size_t before,
                              std::chrono::seconds bound) const {
    constexpr auto kStill = std::chrono::milliseconds(700);
    const auto waited = [this] {
        return waitedForAProcessor(server_.pid()) +
               (client_ ? waitedForAProcessor(*client_) : std::chrono::nanoseconds());
    };
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::size_t last = look();
    auto lookedAt = std::chrono::steady_clock::now();
    auto waitedThen = waited();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (std::chrono::steady_clock::now() - lookedAt - (waited() - waitedThen) < kStill) continue;
        const std::size_t now = look();
        if (now == last && now != before) return true;
        last = now;
        lookedAt = std::chrono::steady_clock::now();
        waitedThen = waited();
    }
    return false;
}

bool DemoScreen::awaitNewScreen(std::size_t before, std::chrono::seconds bound,
                                std::optional<Area> area) const {
    return awaitSettled([this, area] { return pixels(area); }, before, bound);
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
