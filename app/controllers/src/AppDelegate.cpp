#include "tavrin/AppDelegate.h"

#include <utility>

#include "platform/describe/LoggableText.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tavrin/ApplicationController.h"
#include "tavrin/LaunchSteps.h"
#include "tessary/VPNFileManager.h"

namespace tavrin {

std::shared_ptr<AppDelegate> AppDelegate::create(std::shared_ptr<LaunchSteps> steps) {
    return std::make_shared<AppDelegate>(Private{}, std::move(steps));
}

AppDelegate::AppDelegate(Private, std::shared_ptr<LaunchSteps> steps) : steps_(std::move(steps)) {}

void AppDelegate::willFinishLaunching() {
    steps_->setToolTipDelay();
    // Widgets take their fonts when they are made, and the controller makes the first screens.
    steps_->setupFonts();
    entitiesController_ = steps_->makeApplicationController();
    steps_->registerSchemeHandler();
    steps_->startLogging();
    log("run");
}

void AppDelegate::didFinishLaunching() {
    steps_->startReportClients();
    steps_->configureInterface();
    steps_->offerEveryProtocol();
    // The controller starts on the analytics' queue, so the first screen finds the sink ready.
    steps_->startAnalytics([controller = std::weak_ptr<ApplicationController>(entitiesController_)] {
        if (const auto started = controller.lock()) started->start();
    });
    steps_->addCheckForUpdatesItem();
}

bool AppDelegate::shouldHandleReopen() {
    if (!steps_->hasVisibleWindow()) steps_->showMainWindow();
    log("reopen");
    return true;
}

void AppDelegate::didBecomeActive() {
    log("applicationDidBecomeActive");
    steps_->claimSchemeIfUnset();
}

void AppDelegate::requestQuit() {
    log("terminate");
    if (isQuitting_) return;
    isQuitting_ = true;
    const std::weak_ptr<AppDelegate> weak = weak_from_this();
    platform::DispatchQueue::main()->asyncAfter(kQuitBound, [weak] {
        const auto self = weak.lock();
        if (!self || self->isTerminated_) return;
        log("The connection did not end in time: quitting");
        self->terminate();
    });
    const auto done = [weak] {
        if (const auto self = weak.lock()) self->terminate();
    };
    if (entitiesController_) {
        entitiesController_->prepareToQuit(done);
    } else {
        done();
    }
}

void AppDelegate::terminate() {
    if (isTerminated_) return;
    isTerminated_ = true;
    steps_->quit();
}

void AppDelegate::willTerminate() { steps_->unregisterSchemeHandler(); }

bool AppDelegate::openFile(const std::filesystem::path& path) {
    // Only a domain file is kept: anything else handed to the program leaves the kept one alone.
    const bool kept = tessary::VPNFileManager::saveDomainFile(path);
    log("Open: " + platform::loggableText(path.string()));
    return kept;
}

}  // namespace tavrin
