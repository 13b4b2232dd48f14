#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "bedrune/Loggable.h"

namespace tavrin {

class ApplicationController;
class LaunchSteps;

// The program's life cycle: the steps before and after the launch finishes, reopening, becoming
// active, files handed to the program, and quitting after an active connection has ended.
// Main thread only.
class AppDelegate : public bedrune::Loggable<AppDelegate>, public std::enable_shared_from_this<AppDelegate> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "AppDelegate";
    // How long quitting waits for the connection to go down: a disconnection that never reports
    // back must not keep the program from ending.
    static constexpr std::chrono::seconds kQuitBound{10};

    static std::shared_ptr<AppDelegate> create(std::shared_ptr<LaunchSteps> steps);
    AppDelegate(Private, std::shared_ptr<LaunchSteps> steps);

    void willFinishLaunching();
    void didFinishLaunching();
    // The user asks for the program again (a second start, the desktop's launcher).
    bool shouldHandleReopen();
    void didBecomeActive();
    // Quit from the tray, the keyboard or a signal: ends at once, or once the connection is down,
    // at most kQuitBound later. Later requests while waiting change nothing.
    void requestQuit();
    void willTerminate();
    // Keeps the file as the domain file only when it is one; says whether it did.
    bool openFile(const std::filesystem::path& path);

    const std::shared_ptr<ApplicationController>& entitiesController() const { return entitiesController_; }

private:
    void terminate();

    const std::shared_ptr<LaunchSteps> steps_;
    std::shared_ptr<ApplicationController> entitiesController_;
    bool isQuitting_ = false;
    bool isTerminated_ = false;
};

}  // namespace tavrin
