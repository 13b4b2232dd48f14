#include "tavrin/ProgramStart.h"

#include <malloc.h>

#include <QApplication>
#include <QDBusConnection>
#include <QStyleFactory>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "bedrune/Logger.h"
#include "facetta/ToolTipDelayStyle.h"
#include "platform/qtmain/QtMainQueue.h"
#include "platform/reports/CrashHandler.h"
#include "platform/xdg/EnsureDirectory.h"
#include "platform/xdg/XdgDirectories.h"
#include "tavrin/ApplicationBusObject.h"
#include "tavrin/CommandLine.h"
#include "tavrin/Constants.h"
#include "tavrin/DisplayCheck.h"
#include "tavrin/HandedArguments.h"
#include "tavrin/QuitSignals.h"
#include "tavrin/SingleInstance.h"

namespace tavrin {

namespace {

void installCrashRecords() {
    const auto folder = platform::dataHome() / "tavrin" / "crashes";
    auto installed = platform::ensureDirectory(folder);
    if (installed) installed = platform::installCrashHandler(folder);
    if (!installed)
        bedrune::Logger::log("[ProgramStart]: No crash records: " + installed.error().description());
}

// Buffers of 128 KiB and more (window-sized images, response bodies) are mapped on their own and
// go back to the system when freed. By default glibc raises that threshold to the largest such
// buffer freed so far, up to 32 MB; later large buffers then came from the heap, and their pages
// stayed with the process after them: 3 MB of a signed-in client idle with its window shown.
void keepLargeBuffersMapped() {
    constexpr int kMappedFrom = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
}

// The start's work frees most of what it allocates, but glibc gives back on its own only the free
// pages at the top of each heap: those inside stayed with the process, 1.2-1.5 MB of a signed-in
// client left idle. They go back once, when the start has settled (the first screen, sign-in and
// catalogue take under three seconds); what is allocated later reuses the heaps as before.
void returnFreePagesWhenSettled() {
    using namespace std::chrono_literals;
    constexpr auto kSettled = 3s;
    QTimer::singleShot(kSettled, [] { malloc_trim(0); });
}

}  // namespace

int startProgram(int argc, char** argv, const std::function<int(PrimaryStart&)>& runPrimary) {
    if (const auto answered = answerCommandLine(argc, argv, std::cout)) return *answered;
    // Before the crash handler: a start without a display is no crash.
    auto display = checkDisplay(argc, argv);
    if (display.missing) {
        std::cerr << "tavrin: " << *display.missing << "\n";
        return 1;
    }
    keepLargeBuffersMapped();
    blockQuitSignals();
    installCrashRecords();

    QApplication application(argc, argv);
    display.held.reset();
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(
        QString::fromUtf8(Constants::mainAppBundleID.data(), Constants::mainAppBundleID.size()));
    QApplication::setStyle(new facetta::ToolTipDelayStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    auto mainQueue = platform::installQtMainQueue();

    std::vector<std::string> handed;
    for (const auto& argument : QApplication::arguments().mid(1)) handed.push_back(argument.toStdString());
    std::error_code noFolder;
    const std::vector<std::string> arguments = absoluteArguments(handed, std::filesystem::current_path(noFolder));
    QStringList forwarded;
    for (const auto& argument : arguments) forwarded.push_back(QString::fromStdString(argument));
    ApplicationBusObject busObject;
    const InstanceRole role = claimOrForward(QDBusConnection::sessionBus(), busObject, forwarded);
    if (role == InstanceRole::forwarded) {
        platform::removeCrashRecord();
        return 0;
    }

    PrimaryStart start{application, role, busObject, arguments};
    returnFreePagesWhenSettled();
    const int status = runPrimary(start);
    mainQueue.reset();
    platform::removeCrashRecord();
    return status;
}

}  // namespace tavrin
