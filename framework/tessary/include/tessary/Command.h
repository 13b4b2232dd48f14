#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "platform/process/ChildProcess.h"
#include "tessary/LaunchPath.h"

namespace platform {
class DispatchQueue;
}

namespace tessary {

// Runs one executable once, never through a shell: each argument reaches it as it is. Its
// standard output and standard error come line by line to their handlers; the termination
// handler then gets the exit code, or the number of the signal that ended it.
//
// A launch that fails (no such file, not executable) stops nothing: the error handler gets one
// line naming the path and the reason, and the termination handler 127, where the other
// outcomes come. Handlers are taken when the command starts. Destroying a command neither stops
// nor waits for what it started; the handlers still hear of it.
class Command : public bedrune::Loggable<Command> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "Command";
    static constexpr std::int32_t kLaunchFailureStatus = 127;

    using LineHandler = std::function<void(const std::string& line)>;
    using TerminationHandler = std::function<void(std::int32_t status)>;

    static std::shared_ptr<Command> create(LaunchPath launchPath);

    Command(Private, LaunchPath launchPath);

    const LaunchPath& launchPath() const { return launchPath_; }
    std::vector<std::string> arguments() const;
    void setArguments(std::vector<std::string> arguments);

    void setupOutputHandler(LineHandler handler);
    void setupErrorHandler(LineHandler handler);
    void setTerminationHandler(TerminationHandler handler);

    // Starts the executable; a command runs once, and a second start only logs. With
    // `shouldWait` it returns after the termination handler, and the handlers run on the
    // calling thread; otherwise they run in order on the command's own serial queue, so that a
    // handler that blocks holds up no other command.
    void run(bool shouldWait);

    // Runs the executable to its end and returns the lines of its output that contain `text`.
    std::vector<std::string> grep(const std::string& text);

    bool isRunning() const;

    // Sends SIGTERM while the executable runs.
    void terminate();

private:
    struct Start {
        platform::ProcessLaunch launch;
        platform::ProcessHandlers handlers;
    };

    // What to start, the first time only.
    std::optional<Start> takeStart();
    void start(const Start& start, bool shouldWait);

    const LaunchPath launchPath_;
    const std::shared_ptr<platform::DispatchQueue> queue_;
    mutable std::mutex mutex_;
    std::vector<std::string> arguments_;
    LineHandler outputHandler_;
    LineHandler errorHandler_;
    TerminationHandler terminationHandler_;
    bool started_ = false;
    std::optional<platform::ChildProcess> process_;
};

}  // namespace tessary
