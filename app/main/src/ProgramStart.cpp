#include "tavrin/ProgramStart.h"

#include <QApplication>
#include <QDBusConnection>
#include <QStyleFactory>

#include "bedrune/Logger.h"
#include "facetta/ToolTipDelayStyle.h"
#include "platform/qtmain/QtMainQueue.h"
#include "platform/reports/CrashHandler.h"
#include "platform/xdg/EnsureDirectory.h"
#include "platform/xdg/XdgDirectories.h"
#include "tavrin/ApplicationBusObject.h"
#include "tavrin/Constants.h"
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

}  // namespace

int startProgram(int argc, char** argv, const std::function<int(PrimaryStart&)>& runPrimary) {
    blockQuitSignals();
    installCrashRecords();

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(
        QString::fromUtf8(Constants::mainAppBundleID.data(), Constants::mainAppBundleID.size()));
    QApplication::setStyle(new facetta::ToolTipDelayStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    auto mainQueue = platform::installQtMainQueue();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    ApplicationBusObject busObject;
    const InstanceRole role = claimOrForward(QDBusConnection::sessionBus(), busObject, arguments);
    if (role == InstanceRole::forwarded) {
        platform::removeCrashRecord();
        return 0;
    }

    PrimaryStart start{application, role, busObject, {}};
    for (const auto& argument : arguments) start.arguments.push_back(argument.toStdString());
    const int status = runPrimary(start);
    mainQueue.reset();
    platform::removeCrashRecord();
    return status;
}

}  // namespace tavrin
