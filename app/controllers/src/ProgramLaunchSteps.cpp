/*
 * Carries out the single steps of a program launch, each as a separate call. Work on windows, the
 * scheme handler, the menu item and quitting goes to hooks supplied by the program, while logging,
 * crash reports, analytics, fonts and configuration are set up here through their own services. No
 * step calls another, so the order is up to the caller.
 */
#include "tavrin/ProgramLaunchSteps.h"

#include <string>
#include <utility>

#include "bedrune/Logger.h"
#include "facetta/Configuration.h"
#include "facetta/Environment.h"
#include "pantrel/FontService.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/reports/ReportClient.h"
#include "tavrin/AnalyticsConfigurator.h"
#include "tavrin/Constants.h"
#include "tavrin/Watchman.h"
#include "tessary/ProtocolsAvailabilityService.h"

namespace tavrin {

// Only stores what it is given; nothing is started until a step is called.
ProgramLaunchSteps::ProgramLaunchSteps(ProgramLaunchHooks hooks,
                                       std::shared_ptr<platform::ReportClient> reportClient,
                                       std::filesystem::path crashFolder, std::shared_ptr<Watchman> watchman,
                                       std::shared_ptr<AnalyticsConfigurator> analytics)
    : hooks_(std::move(hooks)),
      reportClient_(std::move(reportClient)),
      crashFolder_(std::move(crashFolder)),
      watchman_(std::move(watchman)),
      analytics_(std::move(analytics)) {}

// Written to the standard defaults at each call, so a value stored earlier under this key is
// replaced.
void ProgramLaunchSteps::setToolTipDelay() {
    platform::UserDefaults::standard()->set(kToolTipDelayKey, kToolTipDelay);
}

std::shared_ptr<ApplicationController> ProgramLaunchSteps::makeApplicationController() {
    return hooks_.makeApplicationController();
}

void ProgramLaunchSteps::registerSchemeHandler() { hooks_.registerSchemeHandler(); }

// The order matters: clean() comes before the loop, so it cannot touch the lines logged there, and
// logging is turned on before them so that they reach the log.
void ProgramLaunchSteps::startLogging() {
    bedrune::Logger::clean();
    bedrune::Logger::makeLogging(true);
    // Settings read before the log was on (its own switch among them) could only tell standard error.
    for (const auto& report : platform::UserDefaults::takeSetAsideReports())
        bedrune::Logger::log("[UserDefaults]: " + report);
}

void ProgramLaunchSteps::startReportClients() {
    // The delegate first: the newest crash record goes out with the last run's footprints.
    reportClient_->setCrashDelegate(watchman_);
    reportClient_->sendPendingCrashReports(crashFolder_);
}

void ProgramLaunchSteps::configureInterface() {
    using Features = facetta::Configuration::Features;
    facetta::Configuration::setup({Features::antitracking, Features::killswitch});
    facetta::Environment::configure(
        std::string(MarketingProperties::siteEndpoint), std::string(MarketingProperties::onboardingLink),
        std::string(Constants::serviceID), std::string(Constants::groupBundleID), true);
}

void ProgramLaunchSteps::offerEveryProtocol() {
    // The list names what to leave out, so an empty one excludes no protocol.
    tessary::ProtocolsAvailabilityService::setExcludedProtocols({});
}

// The callback is handed on to the analytics object; nothing here calls it or picks the thread it
// runs on.
void ProgramLaunchSteps::startAnalytics(std::function<void()> started) {
    analytics_->start(std::move(started));
}

void ProgramLaunchSteps::setupFonts() {
    pantrel::FontService::setup(pantrel::FontService::Family::primary(), std::string(kPrimaryFontFamily));
}

void ProgramLaunchSteps::addCheckForUpdatesItem() { hooks_.addCheckForUpdatesItem(); }

// Asks the hook on each call and keeps no answer, so the result holds just for that moment.
bool ProgramLaunchSteps::hasVisibleWindow() const { return hooks_.hasVisibleWindow(); }

void ProgramLaunchSteps::showMainWindow() { hooks_.showMainWindow(); }

void ProgramLaunchSteps::claimSchemeIfUnset() { hooks_.claimSchemeIfUnset(); }

void ProgramLaunchSteps::unregisterSchemeHandler() { hooks_.unregisterSchemeHandler(); }

void ProgramLaunchSteps::quit() { hooks_.quit(); }

}  // namespace tavrin
