#pragma once

#include <QDBusConnection>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/notifications/ObserverToken.h"
#include "platform/process/ChildProcess.h"

namespace startel {

// The launcher's whole behaviour: start the client unless it runs, then wait until it says it is
// up or has ended. `quit` ends the program's loop with an exit status.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    static std::shared_ptr<AppDelegate> create(QDBusConnection bus,
                                               std::vector<std::filesystem::path> candidates,
                                               std::function<void(int status)> quit);

    // Runs on the main queue once the loop runs, so that quitting from it takes effect.
    void applicationDidFinishLaunching();
    void terminate();

    AppDelegate(QDBusConnection bus, std::vector<std::filesystem::path> candidates,
                std::function<void(int status)> quit);

private:
    // Starts the first candidate that is an executable regular file; false when none started.
    bool startClient();

    QDBusConnection bus_;
    const std::vector<std::filesystem::path> candidates_;
    const std::function<void(int)> quit_;
    platform::ObserverToken termination_;
    std::optional<platform::ChildProcess> client_;
    bool terminated_ = false;
};

}  // namespace startel
