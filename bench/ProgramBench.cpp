// program_bench: the real `tavrin` program as a child, in a private home and XDG folders, as a
// returning user starts it. Run as root (the idle case builds namespaces of its own):
//   build-bench/bin/program_bench [--runs N] [--idle-seconds S] [--locations L]
//   start  what a person waits for: on an X server of its own (Xvfb, no window manager) with a
//          session bus (a private dbus-daemon, no keyring on it) and a panel on it hosting the
//          status icon (a StatusNotifierWatcher), from just before the child is started until
//          the X server maps its window and then until the program's first frame is on the screen
//          (the DAMAGE extension's report of the drawing after which the window holds more than
//          one colour, watched and read from this process: nothing of the program is asked), N
//          starts (20 by default) after one warm-up start that is not counted; with the child's CPU time
//          (user + system, all threads) up to that moment, which a busy machine distorts less
//          than the wall time
//   idle   signed in on the fake backend, which serves L locations (500 by default), with a keyring
//          on a private bus, on an X server of its own (Xvfb) and a panel hosting the status icon
//          (a StatusNotifierWatcher): once the program says it is signed in and has had time to settle, its
//          resident memory (VmRSS) after S seconds (60 by default) and its CPU time over them as a
//          share of one core; once with the window shown, once started as a login item (the
//          launcher's bus name held), with the window hidden
// Each run ends the child with SIGTERM, the desktop's quit, and waits for it. The machine's load
// averages are printed before and after: the wall times only mean something beside them.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FirstPaintWatch.h"
#include "PrivateBackendView.h"
#include "SignedInAccount.h"
#include "TimedSamples.h"
#include "bedrune/Logger.h"
#include "facetta/ApplicationPreferences.h"
#include "facetta/LauncherManager.h"
#include "platform/xdg/XdgDirectories.h"
#include "tavrin/Constants.h"
#include "tavrin/FacettaInterfaceShell.h"
#include "testbed/ChildProcess.h"
#include "testbed/PrivateBus.h"
#include "testbed/ScopedHome.h"
#include "testbed/TempDir.h"
#include "testbed/VirtualDisplay.h"
#include "testbed_desktop/QtDBusMock.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

constexpr auto kShownBound = 30s;
constexpr auto kSignedInBound = 60s;
// The signed-in set-up's requests and the did-finish step's services are start-up, not idling.
constexpr auto kSettleTime = 5s;
// What the application controller logs at the end of its signed-in set-up.
constexpr std::string_view kSignedInLine = "Set sign in state";
constexpr double kStartAimMs = 300;
constexpr double kIdleRssAimMb = 60;
constexpr double kIdleCpuAimPercent = 0.5;

std::string loadAverages() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// User plus system time of every thread of the process so far, from /proc/<pid>/stat.
std::optional<double> cpuMilliseconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The command name may hold spaces and parentheses: the fields are counted after its end.
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    long long user = 0;
    long long system = 0;
    // Field 3 (the state) comes first; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) user = std::atoll(field.c_str());
        if (index == 15) system = std::atoll(field.c_str());
    }
    if (!fields) return std::nullopt;
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A memory figure of /proc/<pid>/status ("VmRSS:", "RssAnon:", "RssFile:"), in megabytes.
std::optional<double> statusMegabytes(pid_t pid, std::string_view field) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with(field)) return std::atof(line.c_str() + field.size()) / 1024.0;
    }
    return std::nullopt;
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The program in the bench's private home (made by the runs), started as the desktop starts it.
class ProgramRuns {
public:
    ProgramRuns() {
        // A returning user: the first launch's welcome (a web page and a delayed window) is behind.
        facetta::ApplicationPreferences().setIsOnboardingPresented(true);
        std::filesystem::create_directories(logFolder());
        std::filesystem::permissions(logFolder(), std::filesystem::perms::owner_all);
    }

    struct Run {
        testbed::ChildProcess child;
        Clock::time_point begun;
    };

    // Starts the program with these entries added to the environment. Its output goes to a file.
    std::expected<Run, std::string> start(const std::vector<std::string>& environment) {
        // The last run's lines must not count for this one.
        std::filesystem::remove(logFile());
        std::FILE* output = std::fopen(outputFile().c_str(), "w");
        const int outputDescriptor = output ? ::fileno(output) : -1;
        // Offscreen unless the caller names a display.
        std::vector<std::string> changes = environment;
        for (std::string entry : {"QT_QPA_PLATFORM=offscreen", "DISPLAY=", "WAYLAND_DISPLAY="}) {
            const auto name = entry.substr(0, entry.find('=') + 1);
            if (std::ranges::none_of(changes,
                                     [&](const std::string& given) { return given.starts_with(name); }))
                changes.push_back(entry);
        }
        const auto begun = Clock::now();
        auto child = testbed::ChildProcess::spawn({.arguments = {TAVRIN_PROGRAM},
                                                   .environment = testbed::environmentWith(changes),
                                                   .standardOutput = outputDescriptor,
                                                   .standardError = outputDescriptor});
        if (output) std::fclose(output);
        if (!child) return std::unexpected(child.error());
        return Run{.child = std::move(*child), .begun = begun};
    }

    // The moment a line of the program's log holds `phrase`; on failure the program is ended.
    std::expected<Clock::time_point, std::string> waitForLine(Run& run, std::string_view phrase,
                                                              std::chrono::seconds bound) {
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0 || ::inotify_add_watch(watch, logFolder().c_str(), IN_MODIFY | IN_CREATE) < 0) {
            if (watch >= 0) ::close(watch);
            run.child.stop();
            return std::unexpected(std::string("cannot watch the log folder: ") + std::strerror(errno));
        }
        bool heard = false;
        while (Clock::now() - run.begun < bound && !run.child.hasExited()) {
            heard = logHolds(phrase);
            if (heard) break;
            pollfd ready{.fd = watch, .events = POLLIN, .revents = 0};
            if (::poll(&ready, 1, 100) > 0) {
                char events[4096];
                while (::read(watch, events, sizeof events) > 0) {
                }
            }
        }
        const auto at = Clock::now();
        ::close(watch);
        if (!heard) {
            run.child.stop();
            return std::unexpected("the program ended, or did not log \"" + std::string(phrase) +
                                   "\" within " + std::to_string(bound.count()) + " s; its output is in " +
                                   outputFile().string() + ", its log in " + logFile().string());
        }
        return at;
    }

    bool logHolds(std::string_view phrase) const {
        return readWhole(logFile()).find(phrase) != std::string::npos;
    }

private:
    std::filesystem::path logFolder() const { return platform::documentsDir(); }
    std::filesystem::path logFile() const {
        return logFolder() / std::string(bedrune::Logger::kInitialFileName);
    }
    std::filesystem::path outputFile() const { return home_.root() / "program-output.txt"; }

    testbed::ScopedHome home_;
};

struct Arguments {
    int runs = 20;
    int idleSeconds = 60;
    int locations = 500;
};

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments arguments;
    for (int index = 1; index < argc; ++index) {
        const std::string_view name = argv[index];
        if (index + 1 >= argc) return std::nullopt;
        const int value = std::max(1, std::atoi(argv[++index]));
        if (name == "--runs") {
            arguments.runs = value;
        } else if (name == "--idle-seconds") {
            arguments.idleSeconds = value;
        } else if (name == "--locations") {
            arguments.locations = value;
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

// The panel that hosts the status icon, on the given bus.
std::expected<std::unique_ptr<testbed_desktop::QtDBusMock>, std::string> startTray(
    const std::string& busAddress) {
    return testbed_desktop::QtDBusMock::start(busAddress, "status_notifier_watcher", "{}",
                                              QStringLiteral("org.kde.StatusNotifierWatcher"));
}

bool timeStarts(int count) {
    ProgramRuns runs;
    // As a person's desktop has it: a display, a session bus and a panel on it.
    const testbed::TempDir busFolder;
    auto bus = testbed::PrivateBus::start(busFolder.path(), testbed::PrivateBus::Type::session);
    auto display = testbed::startVirtualDisplay();
    if (!bus || !display) {
        std::cerr << "start: " << (bus ? display.error() : bus.error()) << "\n";
        return false;
    }
    auto tray = startTray((*bus)->address());
    auto watch = tavrin_bench::FirstPaintWatch::connect(display->name);
    if (!tray || !watch) {
        std::cerr << "start: " << (tray ? watch.error() : tray.error()) << "\n";
        return false;
    }
    std::vector<double> mapped;
    std::vector<double> painted;
    std::vector<double> cpu;
    // The first start only warms the caches.
    for (int run = 0; run <= count; ++run) {
        (*watch)->forgetEarlier();
        auto started = runs.start({"DBUS_SESSION_BUS_ADDRESS=" + (*bus)->address(), "QT_QPA_PLATFORM=xcb",
                                   "DISPLAY=" + display->name});
        if (!started) {
            std::cerr << "start " << run << ": " << started.error() << "\n";
            return false;
        }
        const auto seen = (*watch)->await(kShownBound, [&] { return started->child.hasExited(); });
        const auto cpuMs = cpuMilliseconds(started->child.pid());
        started->child.stop();
        if (!seen) {
            std::cerr << "start " << run << ": " << seen.error() << "\n";
            return false;
        }
        if (run == 0) continue;
        mapped.push_back(Milliseconds(seen->mapped - started->begun).count());
        painted.push_back(Milliseconds(seen->painted - started->begun).count());
        cpu.push_back(cpuMs.value_or(0));
    }
    const double median = tavrin_bench::median(painted);
    std::printf(
        "start to the window mapped and first painted (its first frame on the screen; Xvfb, a session bus, a "
        "tray host), %d starts: painted "
        "median %.1f ms (aim <= %.0f ms: %s), fastest %.1f ms, slowest %.1f ms; mapped median %.1f ms; "
        "the program's CPU time to the paint: median %.0f ms\n",
        count, median, kStartAimMs, median <= kStartAimMs ? "met" : "missed",
        *std::ranges::min_element(painted), *std::ranges::max_element(painted), tavrin_bench::median(mapped),
        tavrin_bench::median(cpu));
    return true;
}

// While it lives, the login launcher's name is held on the bus, as the launcher holds it while it
// starts the program at login: the program then starts as a login item, its window hidden.
class LauncherNameHeld {
public:
    explicit LauncherNameHeld(const std::string& busAddress)
        : connection_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), kConnectionName)) {
        held_ = connection_.registerService(QString::fromStdString(
            facetta::LauncherManager::launcherBusName(tavrin::Constants::launcherBundleID)));
    }
    ~LauncherNameHeld() { QDBusConnection::disconnectFromBus(kConnectionName); }
    bool held() const { return held_; }

private:
    static inline const QString kConnectionName = QStringLiteral("bench-launcher");
    QDBusConnection connection_;
    bool held_ = false;
};

// The process's processor time over the seconds as a percentage of one core; none if it ended.
std::optional<double> cpuShare(testbed::ChildProcess& process, int seconds) {
    const auto before = cpuMilliseconds(process.pid());
    const auto begun = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = cpuMilliseconds(process.pid());
    const Milliseconds elapsed = Clock::now() - begun;
    if (process.hasExited() || !before || !after) return std::nullopt;
    return (*after - *before) / elapsed.count() * 100.0;
}

// The pulse done by hand (pulse_reference) on the same display, over as many seconds.
std::optional<double> referencePulseShare(const std::string& display, int seconds) {
    auto reference = testbed::ChildProcess::spawn(
        {.arguments = {TAVRIN_PULSE_REFERENCE},
         .environment = testbed::environmentWith(
             {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "DBUS_SESSION_BUS_ADDRESS=disabled:"})});
    if (!reference) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto share = cpuShare(*reference, seconds);
    reference->stop();
    return share;
}

// One signed-in start left alone; the window shown, or hidden as at a login.
bool measureIdle(ProgramRuns& runs, const tavrin_bench::SignedInAccount& account, const std::string& display,
                 int seconds, bool atLogin) {
    const char* what = atLogin ? "idle at login (window hidden)" : "idle (window shown)";
    std::optional<LauncherNameHeld> launcher;
    if (atLogin && !launcher.emplace(account.busAddress()).held()) {
        std::cerr << what << ": the launcher's name cannot be held\n";
        return false;
    }
    auto started = runs.start(
        {"DBUS_SESSION_BUS_ADDRESS=" + account.busAddress(), "QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
    if (!started) {
        std::cerr << what << ": " << started.error() << "\n";
        return false;
    }
    if (const auto signedIn = runs.waitForLine(*started, kSignedInLine, kSignedInBound); !signedIn) {
        std::cerr << what << ": " << signedIn.error() << "\n";
        return false;
    }
    if (!account.waitForCatalogueRequest()) {
        started->child.stop();
        std::cerr << what << ": the program is signed in without having asked for the locations\n";
        return false;
    }
    std::this_thread::sleep_for(kSettleTime);
    if (atLogin && runs.logHolds(tavrin::FacettaInterfaceShell::kWindowShownLine)) {
        started->child.stop();
        std::cerr << what << ": the window was shown\n";
        return false;
    }
    const pid_t pid = started->child.pid();
    const auto percent = cpuShare(started->child, seconds);
    const auto resident = statusMegabytes(pid, "VmRSS:");
    // Its own pages, and those of files it maps, shared with other processes or not.
    const auto anonymous = statusMegabytes(pid, "RssAnon:");
    const auto mapped = statusMegabytes(pid, "RssFile:");
    const bool ended = started->child.hasExited();
    started->child.stop();
    if (ended || !percent || !resident) {
        std::cerr << what << ": the program ended while it was watched\n";
        return false;
    }
    std::printf(
        "%s, signed in: after %d s (and %lld s to settle) resident %.1f MB (aim <= %.0f MB: %s; "
        "anonymous %.1f MB, mapped files %.1f MB), CPU %.2f %% of one core over those %d s (aim <= "
        "%.1f %%: %s)\n",
        what, seconds, static_cast<long long>(kSettleTime.count()), *resident, kIdleRssAimMb,
        *resident <= kIdleRssAimMb ? "met" : "missed", anonymous.value_or(0), mapped.value_or(0), *percent,
        seconds, kIdleCpuAimPercent, *percent <= kIdleCpuAimPercent ? "met" : "missed");
    if (atLogin) return true;
    // What the pulse a person sees costs at least, on the same display.
    const auto reference = referencePulseShare(display, seconds);
    if (!reference) {
        std::cerr << what << ": the pulse done by hand (" << TAVRIN_PULSE_REFERENCE << ") did not run\n";
        return false;
    }
    std::printf(
        "  the same pulse done by hand: CPU %.2f %% of one core over %d s; the program's %.2f times that\n",
        *reference, seconds, *percent / *reference);
    return true;
}

bool measureIdle(int seconds, int locations) {
    ProgramRuns runs;
    auto account = tavrin_bench::SignedInAccount::start(locations);
    if (!account) {
        std::cerr << "idle: " << account.error() << "\n";
        return false;
    }
    // As a person has it: a display, and a panel that hosts the status icon (without one, a login
    // start shows the window, as the icon would show nowhere).
    auto display = testbed::startVirtualDisplay();
    auto tray = startTray((*account)->busAddress());
    if (!display || !tray) {
        std::cerr << "idle: " << (display ? tray.error() : display.error()) << "\n";
        return false;
    }
    std::printf("idle cases: on an X server (Xvfb) with a tray host; the fake backend serves %d locations\n",
                locations);
    return measureIdle(runs, **account, display->name, seconds, false) &&
           measureIdle(runs, **account, display->name, seconds, true);
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = parse(argc, argv);
    if (!arguments) {
        std::cerr << "usage: program_bench [--runs N] [--idle-seconds S] [--locations L]\n";
        return 2;
    }
    // Before any thread exists, so that every later one and every child is inside.
    if (const auto entered = tavrin_bench::enterPrivateNamespaces(); !entered) {
        std::cerr << entered.error() << "\n";
        return 1;
    }
    // The launcher's bus connection wants an application object.
    QCoreApplication application(argc, argv);
    std::printf("load averages before: %s\n", loadAverages().c_str());
    const bool timed =
        timeStarts(arguments->runs) && measureIdle(arguments->idleSeconds, arguments->locations);
    std::printf("load averages after: %s\n", loadAverages().c_str());
    return timed ? 0 : 1;
}
