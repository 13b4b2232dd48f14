#include <QCoreApplication>
#include <QDBusConnection>

#include "AppDelegate.h"
#include "ClientCandidates.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/qtmain/QtMainQueue.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    auto mainQueue = platform::installQtMainQueue();
    auto delegate = startel::AppDelegate::create(QDBusConnection::sessionBus(), startel::clientCandidates(),
                                                 [](int status) { QCoreApplication::exit(status); });
    platform::DispatchQueue::main()->async([delegate] { delegate->applicationDidFinishLaunching(); });
    const int status = QCoreApplication::exec();
    mainQueue.reset();
    return status;
}
