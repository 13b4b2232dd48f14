// tavrin-demo: the real client against the network test bed, as root.
//   tavrin-demo run --prefix DIR --uid UID --gid GID [--display D] [--xauthority FILE] [--pictures DIR]
//                   [--log FILE]
// builds the bed (see DemoBed), starts the client of the installation in DIR as the user, on the
// display D, and shows the tunnel or the proxy, how to fetch a page through it, and the address the
// internet host sees, until the client quits
// or SIGINT/SIGTERM comes. With --log, what the bed's servers write goes into FILE, and the
// terminal shows the demonstration's own lines only. With --pictures it brings up an X server of its own
// instead, signs in, chooses Frankfurt in the locations list, connects, opens the preferences, disconnects and
// quits by keys and clicks, and writes a picture of each screen into DIR; its exit status says whether every
// step came about.
//   tavrin-demo session …   (the user's side, started by `run` in the client namespace)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "DemoBed.h"
#include "DemoScreen.h"
#include "DemoSession.h"
#include "bedrune/Logger.h"

namespace {

using namespace std::chrono_literals;
using testbed::NetworkBed;
using testbed::demo::DemoBed;
using testbed::demo::DemoScreen;

constexpr const char* kHelperRunFolder = "/run/tavrin-helper";
constexpr const char* kSessionEnded = "tavrin-demo session: the client ended with ";
// What the client logs at the end of its signed-in set-up.
constexpr std::string_view kSignedInLine = "Set sign in state";
// The main screen has appeared (the first time, "… initial").
constexpr std::string_view kMainScreenLine = "Main screen shown";
// The account steps that follow the policy's agreement and the sign-up screen's link.
constexpr std::string_view kSignUpLine = "Signup shown";
constexpr std::string_view kSignInLine = "Login shown";
// The client's engine begins a connection.
constexpr std::string_view kConnectLine = "Prepare connect";
// The status menu follows the screen's state.
constexpr std::string_view kConnectingLine = "Setup VPN State: VPN is connecting";
constexpr auto kStepBound = 90s;  // a sanitized build starts and connects slowly
constexpr auto kScreenBound = 20s;
// How long a press's effect may take before the person presses again.
constexpr auto kPressBound = 15s;
// The main screen's connect button and preferences button, in the window's coordinates.
constexpr int kConnectX = 381, kConnectY = 178;
constexpr int kPreferencesX = 26, kPreferencesY = 100;
// The account screens' buttons, in the window's coordinates.
constexpr int kContinueX = 185, kContinueY = 525;  // the welcome's, and the policy's agreement
constexpr int kSignInLinkX = 272, kSignInLinkY = 539;
// The account screens' title, on the screen once the window sits at its top left corner: it slides
// in with its screen, and is clear of the text fields' blinking caret.
constexpr DemoScreen::Area kAccountTitle{0, 25, 370, 50};
// The inside of the connect button, on the screen once the window sits at its top left corner.
constexpr DemoScreen::Area kConnectButtonFace{kConnectX - 48, kConnectY - 48, 96, 96};
// The preferences panel beside the drawer's tabs, while it is open.
constexpr DemoScreen::Area kPreferencesPanel{60, 20, 270, 480};
// The drawer's locations tab, the search field at the top of its panel and the list below it.
constexpr int kLocationsTabX = 26, kLocationsTabY = 47;
constexpr int kSearchX = 190, kSearchY = 53;
constexpr DemoScreen::Area kLocationRows{60, 70, 270, 430};
// A row's text is taller than this; the lines between rows are thinner.
constexpr int kRowTextHeight = 6;
// The optimal location and the bed's two countries.
constexpr int kBedRows = 3;
// The client loads a server for the region it connects to.
constexpr std::string_view kFrankfurtLoaded = "Loaded for de-fra ";

// Where the demonstration's own lines go: the terminal it was started from, also once standard
// output and error lead into the servers' log.
int terminalOut = STDOUT_FILENO;
int terminalError = STDERR_FILENO;

void writeLine(int descriptor, const std::string& line) {
    const std::string text = line + "\n";
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

template <class... Parts>
std::string joined(const Parts&... parts) {
    std::ostringstream text;
    (text << ... << parts);
    return text.str();
}

template <class... Parts>
void say(const Parts&... parts) {
    writeLine(terminalOut, joined("tavrin-demo: ", parts...));
}

template <class... Parts>
void complain(const Parts&... parts) {
    writeLine(terminalError, joined("tavrin-demo: ", parts...));
}

// Standard output and error lead into `log` from now on, for this process and every process it
// starts; the terminal stays for say() and complain().
bool divertOutputTo(const std::filesystem::path& log) {
    const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return false;
    terminalOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    terminalError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const bool diverted = terminalOut >= 0 && terminalError >= 0 && ::dup2(file, STDOUT_FILENO) >= 0 &&
                          ::dup2(file, STDERR_FILENO) >= 0;
    ::close(file);
    return diverted;
}

int usage() {
    complain(
        "usage: tavrin-demo run --prefix DIR --uid UID --gid GID [--display D] [--xauthority FILE] "
        "[--pictures DIR] [--log FILE]");
    return 2;
}

template <class Number>
std::optional<Number> numberOf(const std::string& text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "--name value" pairs up to "--"; what follows "--" goes under "--".
std::optional<std::multimap<std::string, std::string>> optionsOf(int argc, char** argv,
                                                                 std::vector<std::string>& rest) {
    std::multimap<std::string, std::string> options;
    for (int index = 2; index < argc; ++index) {
        const std::string name = argv[index];
        if (name == "--") {
            rest.assign(argv + index + 1, argv + argc);
            return options;
        }
        if (!name.starts_with("--") || index + 1 >= argc) return std::nullopt;
        options.emplace(name, argv[++index]);
    }
    return options;
}

std::string valueOf(const std::multimap<std::string, std::string>& options, const std::string& name) {
    const auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
}

// SIGINT or SIGTERM came (they are blocked since main began and wait, pending, to be taken).
bool stopRequested() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

// False when the bound passed, or a stop signal came, first.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline || stopRequested()) return false;
        std::this_thread::sleep_for(200ms);
    }
    return true;
}

struct Run {
    DemoBed& bed;
    std::filesystem::path home;
    // The session has no user-dirs file: the client logs into the home's "Documents".
    std::string clientLog() const {
        std::ifstream file(home / "Documents" / std::string(bedrune::Logger::kInitialFileName));
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    bool logged(std::string_view phrase) const { return clientLog().find(phrase) != std::string::npos; }
    bool ended() const { return bed.bed().daemonLog("client").find(kSessionEnded) != std::string::npos; }
    // One line whenever the way to the internet (a tunnel, the proxy, or neither) or the address
    // the internet host sees for a request made now changes; once a tunnel or the proxy opens, how
    // to fetch a page through it.
    void report(std::string& last) const {
        const auto link = bed.tunnelLink();
        const bool proxy = !link && bed.proxyListens();
        const std::string way = link    ? "tunnel up on " + *link
                                : proxy ? std::string("the proxy is on")
                                        : std::string("no tunnel");
        const auto seen = bed.addressSeenNow(proxy);
        const std::string line = way + (seen.empty() ? "; no request reaches the internet host"
                                                     : "; the internet host sees " + seen);
        if (line == last) return;
        say(line);
        if ((link || proxy) && last.substr(0, last.find(';')) != way) {
            say("a page through it, from a second terminal as root: ", bed.fetchCommand(proxy));
        }
        last = line;
    }
};

// Until the client quits or a stop signal comes.
void watch(const Run& run, const sigset_t& stopSignals) {
    std::string last;
    const timespec tick{1, 0};
    while (!run.ended()) {
        run.report(last);
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) return;
    }
}

// The locations tab: its list paints the bed's countries beside the optimal location (a list that
// stays without them fails the step), "Fra" typed into its search leaves Frankfurt, which is
// chosen; the tab closes the panel again. Pictured as locations.png and locations-fra.png.
template <class Step, class Shoot>
bool chooseFrankfurt(const DemoScreen& screen, const std::string& window, const Step& step, const Shoot& shoot) {
    const auto closed = screen.pixels(kPreferencesPanel);
    screen.click(window, kLocationsTabX, kLocationsTabY);
    if (!step(screen.awaitNewScreen(closed, kScreenBound, kPreferencesPanel), "the locations list")) return false;
    // The rows come from the catalogue the client has, shipped or downloaded.
    int rows = 0;
    waitUntil([&] { return (rows = screen.bands(kLocationRows, kRowTextHeight)) >= kBedRows; },
              kScreenBound);
    if (!shoot("locations")) return false;
    if (!step(rows >= kBedRows, "the bed's countries in the locations list (it paints " + std::to_string(rows) +
                                    " rows; see locations.png)")) {
        return false;
    }
    const auto full = screen.pixels(kLocationRows);
    screen.click(window, kSearchX, kSearchY);
    screen.type("Fra");
    if (!step(screen.awaitNewScreen(full, kScreenBound, kLocationRows), "the search for \"Fra\"")) return false;
    if (!shoot("locations-fra")) return false;
    rows = screen.bands(kLocationRows, kRowTextHeight);
    if (!step(rows == 1, "Frankfurt alone after \"Fra\" (the list paints " + std::to_string(rows) +
                             " rows; see locations-fra.png)")) {
        return false;
    }
    const auto found = screen.pixels(kLocationRows);
    screen.click(window, kSearchX, kLocationRows.y + 20);
    if (!step(screen.awaitNewScreen(found, kScreenBound, kLocationRows), "choosing Frankfurt")) return false;
    screen.key("ctrl+a");
    screen.key("BackSpace");
    const auto open = screen.pixels(kConnectButtonFace);
    screen.click(window, kLocationsTabX, kLocationsTabY);
    return step(screen.awaitNewScreen(open, kScreenBound, kConnectButtonFace), "the locations list closed");
}

// The person's steps, each pictured: through a first start's welcome and policy to signing in,
// choosing a location, connecting, the preferences, disconnecting, quitting. Points are in the
// window's coordinates.
bool walk(const Run& run, DemoScreen& screen, const std::filesystem::path& pictures) {
    const auto step = [&](bool done, const std::string& what) {
        if (!done) {
            complain(what, " did not come about (see failure.png)");
            screen.shoot(pictures / "failure.png");
        }
        return done;
    };
    const auto shoot = [&](const std::string& name) {
        return step(screen.shoot(pictures / (name + ".png")), "the picture " + name);
    };
    const auto window = screen.awaitWindow(kStepBound);
    if (!step(window.has_value(), "the window")) return false;
    // Clicks, then waits for the screen the click leads to.
    const auto press = [&](int x, int y, const std::string& what) {
        const auto before = screen.pixels();
        screen.click(*window, x, y);
        return step(screen.awaitNewScreen(before, kScreenBound), what);
    };
    std::string last;
    // With no window manager nothing else places the window: at the top left corner, the
    // screen's coordinates are the window's.
    screen.moveTo(*window, 0, 0);
    if (!step(screen.awaitNewScreen(0, kStepBound), "the welcome")) return false;
    if (!press(kContinueX, kContinueY, "the personal-information policy")) return false;
    // Agreeing is possible once the policy was read to its end. A loaded machine can still be
    // sliding the policy in when its screen first looks still, and a scroll then is lost: as a
    // person would, scroll again and press again while the sign-up screen has not come.
    // Scrolling at the end and pressing a disabled button change nothing.
    const auto pressedUntil = [&](std::string_view line, const std::function<void()>& act) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            act();
            if (waitUntil([&] { return run.logged(line); }, kPressBound)) return true;
        }
        return false;
    };
    if (!step(pressedUntil(kSignUpLine,
                           [&] {
                               screen.scrollDown(*window, 180, 300, 60);
                               screen.click(*window, kContinueX, kContinueY);
                           }),
              "making an account")) {
        return false;
    }
    // The step is told as its screen begins to slide in.
    if (!step(screen.awaitStill(kAccountTitle, kScreenBound), "the sign-up screen at rest")) return false;
    if (!step(pressedUntil(kSignInLine, [&] { screen.click(*window, kSignInLinkX, kSignInLinkY); }),
              "the sign-in screen")) {
        return false;
    }
    if (!step(screen.awaitStill(kAccountTitle, kScreenBound), "the sign-in screen at rest")) return false;
    if (!shoot("sign-in")) return false;
    screen.click(*window, 185, 136);
    screen.type(DemoBed::kAccount);
    screen.click(*window, 150, 204);
    screen.type(DemoBed::kPassword);
    screen.click(*window, 185, 304);
    // The main screen follows the loading screen once the signed-in set-up is done; a click
    // before that is lost.
    if (!step(waitUntil([&] { return run.logged(kSignedInLine); }, kStepBound), "signing in")) return false;
    if (!step(waitUntil([&] { return run.logged(kMainScreenLine); }, kStepBound), "the main screen"))
        return false;
    // The main window is wider than the sign-in window; it may have been placed anew.
    screen.moveTo(*window, 0, 0);
    // Parts of the main screen keep moving; the connect button comes to rest once it has faded in.
    if (!step(screen.awaitStill(kConnectButtonFace, kScreenBound), "the main screen at rest")) return false;
    if (!shoot("main-disconnected")) return false;
    if (!chooseFrankfurt(screen, *window, step, shoot)) return false;
    // On the bed a connect takes a few milliseconds, less than a picture: the server answers
    // once the connecting screen is taken.
    if (!step(run.bed.holdTunnelAnswers(true).has_value(), "holding the server's answers")) return false;
    // On a loaded machine the main screen may still be fading in when it is first still, and a
    // click then is lost: as a person would, press again while the client has not begun to connect.
    bool pressed = false;
    for (int attempt = 0; attempt < 3 && !pressed; ++attempt) {
        screen.click(*window, kConnectX, kConnectY);
        pressed = waitUntil([&] { return run.logged(kConnectLine); }, 15s);
    }
    if (!step(pressed, "pressing connect")) return false;
    // The press is logged before the screen shows it: the picture waits for the state.
    if (!step(waitUntil([&] { return run.logged(kConnectingLine); }, kScreenBound), "the connecting state"))
        return false;
    if (!shoot("connecting")) return false;
    if (!step(run.bed.holdTunnelAnswers(false).has_value(), "the server's answers")) return false;
    if (!step(waitUntil([&] { return run.bed.tunnelLink().has_value(); }, kStepBound), "the tunnel"))
        return false;
    run.report(last);
    if (!step(run.logged(kFrankfurtLoaded), "connecting to the location chosen in the list")) return false;
    // Connected, the client asks for its public address again: the server's, through the tunnel.
    if (!step(waitUntil([&] { return run.bed.addressSeen() == NetworkBed::kServerAddress; }, kStepBound),
              "the address through the tunnel")) {
        return false;
    }
    run.report(last);
    std::this_thread::sleep_for(1500ms);  // the window shows the address it got
    // The background keeps pulsing while connected; the button itself comes to rest.
    if (!step(screen.awaitStill(kConnectButtonFace, kScreenBound), "the connected button at rest"))
        return false;
    if (!shoot("connected")) return false;
    // The connected screen keeps moving beside the panel: the panel's own part comes to rest.
    const auto closed = screen.pixels(kPreferencesPanel);
    screen.click(*window, kPreferencesX, kPreferencesY);
    if (!step(screen.awaitNewScreen(closed, kScreenBound, kPreferencesPanel), "the preferences"))
        return false;
    if (!shoot("preferences")) return false;
    // The gear closes the panel it opened; the connect button is back in its place once its face
    // is at rest there.
    const auto open = screen.pixels(kConnectButtonFace);
    screen.click(*window, kPreferencesX, kPreferencesY);
    if (!step(screen.awaitNewScreen(open, kScreenBound, kConnectButtonFace), "the preferences closed"))
        return false;
    const auto disconnected = [&] { return waitUntil([&] { return !run.bed.tunnelLink(); }, 15s); };
    bool down = false;
    for (int attempt = 0; attempt < 2 && !down; ++attempt) {
        screen.click(*window, kConnectX, kConnectY);
        down = disconnected();
    }
    if (!step(down, "disconnecting")) return false;
    run.report(last);
    screen.key("ctrl+q");
    return step(waitUntil([&] { return run.ended(); }, kStepBound), "quitting");
}

int demo(const std::multimap<std::string, std::string>& options, const sigset_t& stopSignals) {
    const auto uid = numberOf<uid_t>(valueOf(options, "--uid"));
    const auto gid = numberOf<gid_t>(valueOf(options, "--gid"));
    const std::filesystem::path prefix = valueOf(options, "--prefix");
    const std::filesystem::path pictures = valueOf(options, "--pictures");
    if (!uid || !gid || !prefix.is_absolute()) return usage();

    auto made = DemoBed::create({.prefix = prefix, .uid = *uid});
    if (!made) {
        complain(made.error());
        return 1;
    }
    DemoBed& bed = **made;
    const auto home = bed.folder() / "user";
    std::filesystem::create_directory(home);
    if (::chown(home.c_str(), *uid, *gid) != 0 || ::chmod(home.c_str(), 0700) != 0) {
        complain("cannot give ", home, " to the user");
        return 1;
    }
    // The client finds the helper's socket in its usual folder, bound over from the helper's root.
    const bool madeRunFolder = std::filesystem::create_directory(kHelperRunFolder);
    struct RunFolder {
        bool made;
        ~RunFolder() {
            std::error_code ignored;
            if (made) std::filesystem::remove(kHelperRunFolder, ignored);
        }
    } runFolder{madeRunFolder};

    std::unique_ptr<DemoScreen> screen;
    std::string display = valueOf(options, "--display");
    if (!pictures.empty()) {
        auto started = DemoScreen::start();
        if (!started) {
            complain(started.error());
            return 1;
        }
        screen = std::move(*started);
        display = screen->display();
        std::filesystem::create_directories(pictures);
    }
    std::vector<std::string> session{
        std::filesystem::read_symlink("/proc/self/exe").string(),
        "session",
        "--uid",
        std::to_string(*uid),
        "--gid",
        std::to_string(*gid),
        "--home",
        home.string(),
        "--display",
        display,
        "--bind",
        (bed.helperRoot() / "run/tavrin-helper").string() + ":" + kHelperRunFolder};
    if (const auto xauthority = valueOf(options, "--xauthority"); !xauthority.empty()) {
        session.insert(session.end(), {"--xauthority", xauthority});
    }
    session.insert(session.end(), {"--", (prefix / "bin/tavrin").string()});
    const auto pid = bed.bed().startDaemon(bed.bed().client(), "client", session);
    if (!pid) {
        complain(pid.error());
        return 1;
    }
    const Run run{bed, home};
    say("the client runs in the network namespace ", bed.bed().client().name(), " on the display ", display,
        ".");
    say("sign in with ", DemoBed::kAccount, " and the password ", DemoBed::kPassword,
        " (any password is taken).");

    bool walked = true;
    if (screen) {
        walked = walk(run, *screen, pictures);
    } else {
        watch(run, stopSignals);
    }
    // A stop signal taken here no longer cuts short the wait for the client to quit.
    const timespec now{0, 0};
    while (sigtimedwait(&stopSignals, nullptr, &now) > 0) {
    }
    if (!run.ended()) {
        ::kill(*pid, SIGTERM);  // the session passes it on; the client disconnects before it quits
        waitUntil([&] { return run.ended(); }, 30s);
    }
    const std::string log = bed.bed().daemonLog("client");
    const auto ended = log.find(kSessionEnded);
    const bool quitCleanly =
        ended != std::string::npos && log.compare(ended + std::string(kSessionEnded).size(), 2, "0\n") == 0;
    bed.bed().stopDaemon(*pid);
    if (!walked || (screen && !quitCleanly)) {
        complain("the client's output:\n", log);
        // The home goes with the demonstration: the end of what the client logged is shown here.
        const std::string clientLog = run.clientLog();
        std::size_t from = clientLog.size();
        for (int lines = 0; lines <= 80 && from != std::string::npos && from > 0; ++lines) {
            from = clientLog.rfind('\n', from - 1);
        }
        complain("the end of the client's log:\n",
                 clientLog.substr(from == std::string::npos ? 0 : from + 1));
        complain("the helper's output:\n", bed.bed().daemonLog("helper"));
        return 1;
    }
    say("done; the bed goes.");
    return 0;
}

int session(const std::multimap<std::string, std::string>& options, std::vector<std::string> program) {
    testbed::demo::SessionOptions parsed{.uid = numberOf<uid_t>(valueOf(options, "--uid")).value_or(0),
                                         .gid = numberOf<gid_t>(valueOf(options, "--gid")).value_or(0),
                                         .home = valueOf(options, "--home"),
                                         .display = valueOf(options, "--display"),
                                         .xauthority = valueOf(options, "--xauthority"),
                                         .binds = {},
                                         .program = std::move(program)};
    for (auto [bind, end] = options.equal_range("--bind"); bind != end; ++bind) {
        const auto colon = bind->second.find(':');
        if (colon == std::string::npos) return usage();
        parsed.binds.emplace_back(bind->second.substr(0, colon), bind->second.substr(colon + 1));
    }
    // Never root: the helper lets root in, and the client must pass its checks as the user.
    if (parsed.uid == 0 || parsed.program.empty() || parsed.home.empty()) return usage();
    return testbed::demo::runSession(parsed);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    // Before any thread: the stop signals are waited for, never delivered.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::vector<std::string> rest;
    const auto options = optionsOf(argc, argv, rest);
    if (!options) return usage();
    const std::string mode = argv[1];
    if (mode == "session") return session(*options, std::move(rest));
    if (mode == "run" && ::geteuid() == 0) {
        const std::filesystem::path log = valueOf(*options, "--log");
        if (!log.empty() && !divertOutputTo(log)) {
            complain("cannot write ", log);
            return 1;
        }
        const int status = demo(*options, stopSignals);
        if (!log.empty()) say("the test servers' output is in ", log.string());
        return status;
    }
    if (mode == "run") complain("run it as root");
    return usage();
}
