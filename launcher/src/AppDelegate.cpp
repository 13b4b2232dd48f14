/*
 * Starts the client unless it already runs, then stays until the client reports or ends. With a
 * session bus the order matters: take the launcher's own name, listen for the client's
 * notification, ask whether the client owns its name, and only then spawn it. The notification and
 * the child's exit both lead to terminate(), which quits with 0; status 1 means that no candidate
 * could be started.
 */
#include "AppDelegate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "Constants.h"
#include "platform/desktop/DistributedNotificationCenter.h"
#include "platform/desktop/NameHasOwner.h"
#include "platform/dispatch/DispatchQueue.h"

namespace startel {

namespace {

// "com.tavrin." and the launcher's identifier: what tells the client that the login item started it.
constexpr auto kLauncherBusName = "com.tavrin.Startel";
constexpr auto kTerminationNotification = "terminationNotification";
constexpr auto kOwnerQuestionBound = std::chrono::seconds(2);

void logLine(const std::string& text) {
    const std::string line = "startel: " + text + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a program counts. The regular file test keeps out
    // directories, whose execute bit would satisfy access as well.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(QDBusConnection bus,
                                                 std::vector<std::filesystem::path> candidates,
                                                 std::function<void(int status)> quit) {
    // Shared ownership is required: weak_from_this gives an empty pointer for an object no
    // shared_ptr owns, and the callbacks would then do nothing.
    return std::make_shared<AppDelegate>(std::move(bus), std::move(candidates), std::move(quit));
}

AppDelegate::AppDelegate(QDBusConnection bus, std::vector<std::filesystem::path> candidates,
                         std::function<void(int status)> quit)
    : bus_(std::move(bus)), candidates_(std::move(candidates)), quit_(std::move(quit)) {}

void AppDelegate::applicationDidFinishLaunching() {
    const std::string mainAppBundleID(Constants::mainAppBundleID);
    if (!bus_.isConnected()) {
        // Nothing can be checked or heard: the client starts, and guards itself as well as it can.
        logLine("no session bus: starting " + std::string(Constants::mainAppName) +
                " without waiting for it");
        if (!startClient()) {
            quit_(1);
            return;
        }
        // Without a bus no notification can arrive, so the launcher does not wait after a
        // successful start.
        terminate();
        return;
    }
    // The bus name works as a lock: a launcher that does not get it starts nothing and ends with
    // status 0.
    if (!bus_.registerService(kLauncherBusName)) {
        logLine(std::string("another launcher holds ") + kLauncherBusName);
        terminate();
        return;
    }
    // Listening before the check: a client starting in between is heard, not started twice.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    termination_ = platform::DistributedNotificationCenter(bus_).observe(
        kTerminationNotification, mainAppBundleID, mainAppBundleID, [weak] {
            // The weak pointer keeps the callback from extending the delegate's life; a call that
            // comes too late finds nothing to end.
            if (auto self = weak.lock()) self->terminate();
        });
    if (platform::nameHasOwner(bus_, mainAppBundleID, kOwnerQuestionBound)) {
        terminate();
        return;
    }
    // On success nothing quits here, and the program's loop goes on until terminate() is called.
    if (!startClient()) {
        quit_(1);
    }
}

void AppDelegate::terminate() {
    // The client's notification and its exit can both arrive, so the second call must not quit
    // again.
    if (terminated_) {
        return;
    }
    terminated_ = true;
    termination_.cancel();
    quit_(0);
}

bool AppDelegate::startClient() {
    std::string tried;
    for (const auto& candidate : candidates_) {
        // Skipped candidates are noted too, so the final message names every path.
        tried += (tried.empty() ? "" : ", ") + candidate.string();
        if (!isExecutableFile(candidate)) {
            continue;
        }
        platform::ProcessLaunch launch{candidate.string()};
        launch.detached = true;
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        // A client that ends before it says it is up (a second instance handing over, a failed
        // start) would otherwise leave the launcher waiting until logout.
        auto started = platform::ChildProcess::spawn(launch,
                                                     {nullptr, nullptr,
                                                      [weak](int) {
                                                          if (auto self = weak.lock()) self->terminate();
                                                      }},
                                                     platform::DispatchQueue::main());
        if (started) {
            client_.emplace(std::move(*started));
            return true;
        }
        // A failed spawn is not final: the loop goes on to the next candidate.
        logLine("could not start " + candidate.string() + ": " + started.error().description());
    }
    logLine("no " + std::string(Constants::mainAppName) + " program to start; tried " + tried);
    return false;
}

}  // namespace startel
