#pragma once

#include <functional>
#include <memory>

namespace tavrin {

class ApplicationController;

// The program's start-up and run steps that reach outside the application delegate, which only
// orders them. Main thread only, except where said.
class LaunchSteps {
public:
    virtual ~LaunchSteps() = default;

    // Before the launch finishes.
    virtual void setToolTipDelay() = 0;
    // The interface's font family, before anything builds a screen.
    virtual void setupFonts() = 0;
    virtual std::shared_ptr<ApplicationController> makeApplicationController() = 0;
    virtual void registerSchemeHandler() = 0;
    // Empties the log, then turns logging on.
    virtual void startLogging() = 0;

    // Once the launch has finished.
    virtual void startReportClients() = 0;
    // The interface's features and web links.
    virtual void configureInterface() = 0;
    virtual void offerEveryProtocol() = 0;
    // `started` runs once, on a background queue, when every analytics back-end has started.
    virtual void startAnalytics(std::function<void()> started) = 0;
    virtual void addCheckForUpdatesItem() = 0;

    // The rest of the run.
    virtual bool hasVisibleWindow() const = 0;
    virtual void showMainWindow() = 0;
    // Makes the program our URL scheme's handler only when none is set.
    virtual void claimSchemeIfUnset() = 0;
    virtual void unregisterSchemeHandler() = 0;
    // Ends the main loop.
    virtual void quit() = 0;
};

}  // namespace tavrin
