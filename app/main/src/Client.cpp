/*
 * Builds the whole client inside one function, runs it and takes it down. The engine comes first,
 * then the shell and its controller, the desktop services, and a set of launch hooks that the
 * delegate's launch steps call back into. Quit requests, bus requests and application activation
 * all reach the delegate through weak pointers. The launch begins before the main loop and is
 * finished by work queued for it; once the loop ends, the delegate is told, the outside
 * connections are cut and the engine is invalidated before the locals are released.
 */
#include "tavrin/Client.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QKeySequence>
#include <chrono>
#include <filesystem>
#include <string>
#include <variant>

#include "bedrune/Logger.h"
#include "facetta/AppearancePalette.h"
#include "facetta/ApplicationModeController.h"
#include "facetta/AuthorizationTabViewController.h"
#include "facetta/CustomURLSchemeHandler.h"
#include "facetta/LauncherManager.h"
#include "facetta/RootViewController.h"
#include "facetta/RootWindow.h"
#include "facetta/UserNotificationsManager.h"
#include "facetta/ViewModelProvider.h"
#include "platform/bundle/Bundle.h"
#include "platform/describe/LoggableText.h"
#include "platform/desktop/Appearance.h"
#include "platform/desktop/NameHasOwner.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tavrin/AnalyticsManager.h"
#include "tavrin/AppDelegate.h"
#include "tavrin/ApplicationBusObject.h"
#include "tavrin/ApplicationController.h"
#include "tavrin/ClientServices.h"
#include "tavrin/Constants.h"
#include "tavrin/EngineApplicationEngine.h"
#include "tavrin/EngineContainer.h"
#include "tavrin/FacettaInterfaceShell.h"
#include "tavrin/HandedArguments.h"
#include "tavrin/ProgramLaunchSteps.h"
#include "tavrin/ProgramStart.h"
#include "tavrin/QuitSignals.h"
#include "tavrin/ShellApplicationDesktop.h"
#include "tavrin/SignInRequestHandler.h"
#include "tavrin/Updater.h"
#include "tavrin/UserAgent.h"
#include "tavrin/UserInterfaceController.h"
#include "tavrin/ViewModelLocationLookup.h"
#include "tavrin/Watchman.h"

namespace tavrin {

namespace {

// The launcher's name is asked once at start, within this bound: a login-item launch finds the
// launcher waiting.
constexpr std::chrono::seconds kLauncherQueryBound{2};

void logClientLine(const std::string& line) { bedrune::Logger::log("[Client] " + line); }

// Falls back to "0" when the bundle carries no version, so the user agent and the log line still
// have one.
std::string shortVersion() {
    return platform::Bundle::main()
        ->objectForInfoDictionaryKey(platform::kBundleShortVersionKey)
        .value_or("0");
}

// A URL of our scheme goes to the scheme's handler; a file to the delegate, which may keep it.
void openArguments(AppDelegate& delegate, const std::vector<std::string>& arguments) {
    // Each argument is judged by itself: a refused one is logged and the ones after it are still
    // opened.
    for (const auto& argument : arguments) {
        const HandedArgument handed = handedArgument(argument);
        if (const auto* url = std::get_if<SchemeURL>(&handed)) {
            facetta::CustomURLSchemeHandler::shared()->handleURL(url->text);
        } else if (const auto* file = std::get_if<HandedFile>(&handed)) {
            delegate.openFile(file->path);
        } else {
            logClientLine("Refused " + platform::loggableText(argument) + ": " +
                          std::get<RefusedArgument>(handed).reason);
        }
    }
}

}  // namespace

int runClient(PrimaryStart& start) { return runClientWith(start, EngineSurroundings{}); }

int runClientWith(PrimaryStart& start, EngineSurroundings surroundings) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Our palette follows the desktop's scheme, or the platform palette's from before ours is set.
    platform::Appearance::shared().follow(bus, platform::Appearance::platformScheme());
    const facetta::AppearancePalette palette;
    const auto analytics = AnalyticsManager::shared();
    // Declared ahead of the engine and the shell, which receive its watchman and updater: locals
    // are destroyed in reverse order, so it outlasts them.
    ClientServices services;

    auto made = EngineContainer::create({.userAgent = userAgentText(shortVersion(), Constants::buildNumber),
                                         .exceptionTracker = services.watchman(),
                                         .eventsTracker = analytics},
                                        std::move(surroundings));
    // Without an engine nothing else can be built, so the program ends with status 1 before any
    // window exists or the bus object has handlers.
    if (!made) {
        logClientLine("The engine could not be built: " + made.error().description());
        return 1;
    }
    const std::shared_ptr<EngineContainer> engine = *made;

    // The shell needs a way to quit before the delegate exists, so this starts empty and is
    // assigned further down. The lambda holds it by reference, so every copy of requestQuit sees
    // the later assignment; until then a quit request does nothing. The reference also ties those
    // copies to this function's run.
    std::weak_ptr<AppDelegate> quitting;
    const auto requestQuit = [&quitting] {
        if (const auto delegate = quitting.lock()) delegate->requestQuit();
    };
    const auto shell = FacettaInterfaceShell::create(
        {.engine = engine, .analytics = analytics, .updater = services.updater(), .quit = requestQuit});
    // The shell and its controller need each other: the controller is created from the shell and
    // then handed back to it.
    const auto userInterface = UserInterfaceController::create(shell);
    shell->setController(userInterface);

    // The launcher is the "startel" program in the folder of the running executable. Whether its
    // bus name has an owner is settled here, once, and passed in as a plain answer.
    const auto desktop = std::make_shared<ShellApplicationDesktop>(
        facetta::LauncherManager::create(
            std::string(Constants::launcherBundleID),
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "startel",
            platform::nameHasOwner(bus,
                                   facetta::LauncherManager::launcherBusName(Constants::launcherBundleID),
                                   kLauncherQueryBound),
            bus),
        facetta::UserNotificationsManager::shared(), std::make_shared<facetta::ApplicationModeController>());
    const auto applicationEngine = EngineApplicationEngine::create(engine);
    // Created empty; it is set up only when the application controller asks for its location
    // lookup.
    const auto locationModels = facetta::ViewModelProvider::create();

    // Filled in by the makeApplicationController hook but owned here, so both last until this
    // function returns, whatever their setDelegate receivers keep.
    std::shared_ptr<ApplicationController> applicationController;
    std::shared_ptr<SignInRequestHandler> signIn;
    // Several hooks capture this function's locals by reference, so they may run only while it
    // does. That covers the launch and the main loop.
    ProgramLaunchHooks hooks{
        .makeApplicationController = [&]() -> std::shared_ptr<ApplicationController> {
            applicationController = ApplicationController::create(
                {.engine = applicationEngine,
                 .screens = userInterface,
                 .desktop = desktop,
                 .analytics = analytics,
                 .makeLocationLookup = [engine, analytics,
                                        locationModels]() -> std::shared_ptr<LocationLookup> {
                     // The setup has to come before the locations view model is asked for, since
                     // it supplies the storage and the engine parts. The lambda holds the engine
                     // and the models by value, so it may run after the enclosing hook has
                     // returned.
                     locationModels->setup(engine->modelStorage().wlanStorage, engine->placora(),
                                           engine->settora(), analytics);
                     return std::make_shared<ViewModelLocationLookup>(
                         locationModels->provideLocationsViewModel());
                 },
                 .buildNumber = std::string(Constants::buildNumber),
                 .updater = services.updater()});
            // The screens and the sign-in form get their delegates before the controller is
            // returned, so the launch never goes on with a controller that the interface cannot
            // reach.
            userInterface->setDelegate(applicationController);
            signIn = SignInRequestHandler::create(engine->userService(), analytics, applicationController);
            shell->rootViewController()->authorizationInitialController()->setDelegate(signIn);
            return applicationController;
        },
        .registerSchemeHandler = [] { facetta::CustomURLSchemeHandler::shared()->register_(); },
        .claimSchemeIfUnset =
            [] {
                facetta::CustomURLSchemeHandler::shared()->claimDefaultIfUnclaimed(
                    Constants::mainAppBundleID);
            },
        .unregisterSchemeHandler = [] { facetta::CustomURLSchemeHandler::shared()->unregister(); },
        .hasVisibleWindow = [&] { return userInterface->isWindowVisible(); },
        .showMainWindow = [&] { userInterface->showWindow(); },
        .addCheckForUpdatesItem =
            [&] {
                // The window's own keys: checking for updates, and quitting as the tray's entry does.
                auto& window = shell->window();
                // The window is the parent of both actions and deletes them with itself.
                auto* check = new QAction(&window);
                check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
                QObject::connect(check, &QAction::triggered,
                                 [updater = services.updater()] { updater->checkForUpdates(); });
                auto* quit = new QAction(&window);
                quit->setShortcut(QKeySequence::Quit);
                QObject::connect(quit, &QAction::triggered, requestQuit);
                // Adding the actions to the window is what makes their shortcuts work there
                // without a menu entry.
                window.addActions({check, quit});
                // The tray's entry runs the same check as the shortcut; each lambda keeps its own
                // copy of the updater.
                shell->statusItemController()->setCheckForUpdatesAction(
                    [updater = services.updater()] { updater->checkForUpdates(); });
            },
        .quit = [] { QCoreApplication::exit(0); }};

    const auto delegate = AppDelegate::create(std::make_shared<ProgramLaunchSteps>(
        std::move(hooks), services.reportClient(), ClientServices::crashFolder(), services.watchman(),
        services.analytics()));
    // From here on requestQuit reaches the delegate, in time for the signal watcher made next and
    // for the launch.
    quitting = delegate;

    const auto signals = QuitSignalWatcher::create(requestQuit);
    // Not fatal: the client runs on and can still be quit from the window or the tray.
    if (!signals) logClientLine("Quit signals cannot be watched");
    // The bus object and the application object outlive this function: what they call holds the
    // delegate weakly, so that everything built here goes when it returns.
    const std::weak_ptr<AppDelegate> weakDelegate = delegate;
    start.busObject.setHandlers({.activate =
                                     [weakDelegate] {
                                         if (const auto running = weakDelegate.lock())
                                             running->shouldHandleReopen();
                                     },
                                 .open =
                                     [weakDelegate](std::vector<std::string> uris) {
                                         const auto running = weakDelegate.lock();
                                         if (!running) return;
                                         openArguments(*running, uris);
                                         // Opening something from a later start also counts as
                                         // reopening the program, as a bare activation does.
                                         running->shouldHandleReopen();
                                     }});
    // Kept so that it can be cut after the loop, because the application object goes on living and
    // may still change state.
    const QMetaObject::Connection activation =
        QObject::connect(&start.application, &QGuiApplication::applicationStateChanged,
                         [weakDelegate](Qt::ApplicationState state) {
                             const auto running = weakDelegate.lock();
                             if (running && state == Qt::ApplicationActive) running->didBecomeActive();
                         });

    // Runs at once, before the main loop turns, so this part of the launch is over before any bus
    // call or queued work is handled.
    delegate->willFinishLaunching();
    logClientLine("Started, version " + shortVersion() + " build " + std::string(Constants::buildNumber));
    // Queued rather than called, so the rest of the launch runs inside the main loop.
    platform::DispatchQueue::main()->async([weakDelegate] {
        if (const auto running = weakDelegate.lock()) running->didFinishLaunching();
    });
    // Queued behind didFinishLaunching, so the URL or file the program was started with is opened
    // only after that step has run. The arguments are copied into the block.
    platform::DispatchQueue::main()->async([weakDelegate, arguments = start.arguments] {
        if (const auto running = weakDelegate.lock()) openArguments(*running, arguments);
    });
    // Blocks until something ends the loop; the quit hook does so with status 0, which becomes the
    // program's exit status.
    const int status = QApplication::exec();
    // The delegate hears of the end first, while the engine, the screens and the services are all
    // still there to use.
    delegate->willTerminate();
    QObject::disconnect(activation);
    // Empty handlers turn any later bus call into a no-op. This and the disconnect come before the
    // engine is invalidated, so neither path can lead into it afterwards.
    start.busObject.setHandlers({});
    engine->invalidate();
    return status;
}

}  // namespace tavrin
