/*
 * Answers the help and version options on the spot; otherwise it sets up the Qt application, the
 * main queue and the delegate, and runs the event loop. The delegate does its work inside that
 * loop and ends it through the callback, whose status becomes the exit code of the process.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <iostream>
#include <string>
#include <string_view>

#include "AppDelegate.h"
#include "ClientCandidates.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/qtmain/QtMainQueue.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: startel\n"
    "Starts the Tavrin client at login unless it already runs, and waits until the client tells it\n"
    "to quit or ends. It takes no options but these:\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

// The launcher's own version, from its bundle.
std::string versionLine() {
    const auto bundle = platform::Bundle::main();
    // A missing bundle key reads as "0", so the line is printed even then.
    return "startel " + bundle->objectForInfoDictionaryKey(platform::kBundleShortVersionKey).value_or("0") +
           " (build " + bundle->objectForInfoDictionaryKey(platform::kBundleVersionKey).value_or("0") + ")\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Asked before anything starts: the help and the version start no client.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (argument == "--version") {
            std::cout << versionLine();
            return 0;
        }
    }
    QCoreApplication application(argc, argv);
    auto mainQueue = platform::installQtMainQueue();
    auto delegate = startel::AppDelegate::create(QDBusConnection::sessionBus(), startel::clientCandidates(),
                                                 [](int status) { QCoreApplication::exit(status); });
    // Queued rather than called, because QCoreApplication::exit does nothing before exec() runs: a
    // delegate finishing at once would leave the loop running.
    platform::DispatchQueue::main()->async([delegate] { delegate->applicationDidFinishLaunching(); });
    const int status = QCoreApplication::exec();
    // Left to the end of scope, this would go after the local delegate.
    mainQueue.reset();
    return status;
}
