#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "facetta/ToolTipDelayStyle.h"
#include "tavrin/LaunchSteps.h"

namespace platform {
class ReportClient;
}

namespace tavrin {

class AnalyticsConfigurator;
class Watchman;

// What the composition root provides: the window, the URL-scheme handler, the menus and the main
// loop. Every member is required.
struct ProgramLaunchHooks {
    std::function<std::shared_ptr<ApplicationController>()> makeApplicationController;
    std::function<void()> registerSchemeHandler;
    std::function<void()> claimSchemeIfUnset;
    std::function<void()> unregisterSchemeHandler;
    std::function<bool()> hasVisibleWindow;
    std::function<void()> showMainWindow;
    // Adds the "check for updates" item to the application's menu.
    std::function<void()> addCheckForUpdatesItem;
    std::function<void()> quit;
};

// The launch steps of the program itself: the tool-tip delay, the log, the crash reports with
// the footprints attached, the interface's features and web site, every protocol offered, the
// analytics start and the primary font; the rest goes to the hooks.
class ProgramLaunchSteps final : public LaunchSteps {
public:
    static constexpr std::string_view kToolTipDelayKey = facetta::ToolTipDelayStyle::kDelayKey;
    static constexpr double kToolTipDelay = 500.0;
    static constexpr std::string_view kPrimaryFontFamily = "Lato";

    // `crashFolder`: where earlier runs left their crash records.
    ProgramLaunchSteps(ProgramLaunchHooks hooks, std::shared_ptr<platform::ReportClient> reportClient,
                       std::filesystem::path crashFolder, std::shared_ptr<Watchman> watchman,
                       std::shared_ptr<AnalyticsConfigurator> analytics);

    void setToolTipDelay() override;
    std::shared_ptr<ApplicationController> makeApplicationController() override;
    void registerSchemeHandler() override;
    void startLogging() override;
    void startReportClients() override;
    void configureInterface() override;
    void offerEveryProtocol() override;
    void startAnalytics(std::function<void()> started) override;
    void setupFonts() override;
    void addCheckForUpdatesItem() override;
    bool hasVisibleWindow() const override;
    void showMainWindow() override;
    void claimSchemeIfUnset() override;
    void unregisterSchemeHandler() override;
    void quit() override;

private:
    const ProgramLaunchHooks hooks_;
    const std::shared_ptr<platform::ReportClient> reportClient_;
    const std::filesystem::path crashFolder_;
    const std::shared_ptr<Watchman> watchman_;
    const std::shared_ptr<AnalyticsConfigurator> analytics_;
};

}  // namespace tavrin
