// program_bench: the real `tavrin` program as a child, offscreen, in a private home and XDG folders,
// with no session bus (DBUS_SESSION_BUS_ADDRESS=disabled:), as a returning user starts it:
//   build-bench/bin/program_bench [--runs N] [--idle-seconds S]
//   start  from just before the child is started to the moment its log says the window is shown,
//          N starts (20 by default) after one warm-up start that is not counted; with the child's
//          CPU time (user + system, all threads) up to that moment, which a busy machine distorts
//          less than the wall time
//   idle   one start left alone: after the window is shown and a settling time, its resident
//          memory (VmRSS) once S seconds (60 by default) have passed and its CPU time over those
//          seconds as a share of one core
// Each run ends the child with SIGTERM, the desktop's quit, and waits for it. The machine's load
// averages are printed before and after, since the wall times only mean something beside them.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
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
#include <thread>
#include <vector>

#include "TimedSamples.h"
#include "bedrune/Logger.h"
#include "facetta/ApplicationPreferences.h"
#include "platform/xdg/XdgDirectories.h"
#include "tavrin/FacettaInterfaceShell.h"
#include "testbed/ChildProcess.h"
#include "testbed/ScopedHome.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

constexpr auto kShownBound = 30s;
// What the program does right after its window comes up (the did-finish step's services) is
// start-up, not idling.
constexpr auto kSettleTime = 5s;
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
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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

// The process's resident memory, from the VmRSS line of /proc/<pid>/status.
std::optional<double> residentMegabytes(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("VmRSS:")) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return std::nullopt;
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The program in the bench's private home, started as the desktop starts it.
class ProgramRuns {
public:
    ProgramRuns() {
        // A returning user: the first launch's welcome (a web page and a delayed window) is behind.
        facetta::ApplicationPreferences().setIsOnboardingPresented(true);
        std::filesystem::create_directories(logFolder());
        std::filesystem::permissions(logFolder(), std::filesystem::perms::owner_all);
    }

    struct Shown {
        testbed::ChildProcess child;
        Milliseconds wall;
        double cpuMs;
    };

    // Starts the program and waits until its log says the window is shown.
    std::expected<Shown, std::string> startUntilShown() {
        // The last run's line must not count for this one.
        std::filesystem::remove(logFile());
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0 || ::inotify_add_watch(watch, logFolder().c_str(), IN_MODIFY | IN_CREATE) < 0) {
            if (watch >= 0) ::close(watch);
            return std::unexpected(std::string("cannot watch the log folder: ") + std::strerror(errno));
        }
        const auto output = home_.root() / "program-output.txt";
        std::FILE* outputFile = std::fopen(output.c_str(), "w");
        const int outputDescriptor = outputFile ? ::fileno(outputFile) : -1;

        const auto begun = Clock::now();
        auto child = testbed::ChildProcess::spawn(
            {.arguments = {TAVRIN_PROGRAM},
             .environment = testbed::environmentWith(
                 {"QT_QPA_PLATFORM=offscreen",
                  "DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=disabled:"}),
             .standardOutput = outputDescriptor,
             .standardError = outputDescriptor});
        if (outputFile) std::fclose(outputFile);
        if (!child) {
            ::close(watch);
            return std::unexpected(child.error());
        }
        const std::string shownLine(tavrin::FacettaInterfaceShell::kWindowShownLine);
        bool shown = false;
        while (!shown && Clock::now() - begun < kShownBound && !child->hasExited()) {
            shown = readWhole(logFile()).find(shownLine) != std::string::npos;
            if (shown) break;
            pollfd ready{.fd = watch, .events = POLLIN, .revents = 0};
            if (::poll(&ready, 1, 100) > 0) {
                char events[4096];
                while (::read(watch, events, sizeof events) > 0) {
                }
            }
        }
        const auto at = Clock::now();
        const auto cpu = cpuMilliseconds(child->pid());
        ::close(watch);
        if (!shown) {
            child->stop();
            return std::unexpected("the program ended, or its window was not shown within " +
                                   std::to_string(kShownBound.count()) + " s; its output is in " +
                                   output.string());
        }
        return Shown{.child = std::move(*child), .wall = at - begun, .cpuMs = cpu.value_or(0)};
    }

private:
    std::filesystem::path logFolder() const { return platform::documentsDir(); }
    std::filesystem::path logFile() const {
        return logFolder() / std::string(bedrune::Logger::kInitialFileName);
    }

    testbed::ScopedHome home_;
};

struct Arguments {
    int runs = 20;
    int idleSeconds = 60;
};

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments arguments;
    for (int index = 1; index < argc; ++index) {
        const bool hasValue = index + 1 < argc;
        if (std::strcmp(argv[index], "--runs") == 0 && hasValue) {
            arguments.runs = std::max(1, std::atoi(argv[++index]));
        } else if (std::strcmp(argv[index], "--idle-seconds") == 0 && hasValue) {
            arguments.idleSeconds = std::max(1, std::atoi(argv[++index]));
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

bool timeStarts(ProgramRuns& runs, int count) {
    auto warmUp = runs.startUntilShown();
    if (!warmUp) {
        std::cerr << "warm-up start: " << warmUp.error() << "\n";
        return false;
    }
    warmUp->child.stop();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int run = 0; run < count; ++run) {
        auto shown = runs.startUntilShown();
        if (!shown) {
            std::cerr << "start " << run + 1 << ": " << shown.error() << "\n";
            return false;
        }
        shown->child.stop();
        wall.push_back(shown->wall.count());
        cpu.push_back(shown->cpuMs);
    }
    const double median = tavrin_bench::median(wall);
    std::printf(
        "start to window shown, %d starts: median %.1f ms (aim <= %.0f ms: %s), fastest %.1f ms, slowest "
        "%.1f "
        "ms; CPU time to then: median %.0f ms\n",
        count, median, kStartAimMs, median <= kStartAimMs ? "met" : "missed", *std::ranges::min_element(wall),
        *std::ranges::max_element(wall), tavrin_bench::median(cpu));
    return true;
}

bool measureIdle(ProgramRuns& runs, int seconds) {
    auto shown = runs.startUntilShown();
    if (!shown) {
        std::cerr << "idle start: " << shown.error() << "\n";
        return false;
    }
    std::this_thread::sleep_for(kSettleTime);
    const pid_t pid = shown->child.pid();
    const auto cpuBefore = cpuMilliseconds(pid);
    const auto before = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto cpuAfter = cpuMilliseconds(pid);
    const Milliseconds elapsed = Clock::now() - before;
    const auto resident = residentMegabytes(pid);
    const bool ended = shown->child.hasExited();
    shown->child.stop();
    if (ended || !cpuBefore || !cpuAfter || !resident) {
        std::cerr << "idle: the program ended while it was watched\n";
        return false;
    }
    const double percent = (*cpuAfter - *cpuBefore) / elapsed.count() * 100.0;
    std::printf(
        "idle, signed out, %d s after %lld s to settle: resident %.1f MB (aim <= %.0f MB: %s), CPU %.2f %% "
        "of "
        "one core (aim <= %.1f %%: %s)\n",
        seconds, static_cast<long long>(kSettleTime.count()), *resident, kIdleRssAimMb,
        *resident <= kIdleRssAimMb ? "met" : "missed", percent, kIdleCpuAimPercent,
        percent <= kIdleCpuAimPercent ? "met" : "missed");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = parse(argc, argv);
    if (!arguments) {
        std::cerr << "usage: program_bench [--runs N] [--idle-seconds S]\n";
        return 2;
    }
    std::printf("load averages before: %s\n", loadAverages().c_str());
    ProgramRuns runs;
    const bool timed = timeStarts(runs, arguments->runs) && measureIdle(runs, arguments->idleSeconds);
    std::printf("load averages after: %s\n", loadAverages().c_str());
    return timed ? 0 : 1;
}
