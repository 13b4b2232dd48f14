// The client as the launcher sees it. Beside its own executable it reads "standin.do" (what to
// do), writes "standin.record" (how it was started) and waits for the files the test makes.

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/desktop/DistributedNotificationCenter.h"
#include "platform/desktop/NameHasOwner.h"
#include "tavrin/Constants.h"

namespace {

namespace fs = std::filesystem;

// Waits for the test to make `file`; a test that forgets cannot keep this running forever.
bool waitForFile(const fs::path& file) {
    for (int i = 0; i < 600; ++i) {
        if (fs::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void append(const fs::path& file, const std::string& line) {
    std::ofstream(file, std::ios::app) << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    // A write to a pipe without a reader then fails with EPIPE, which is recorded.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
    std::string action;
    std::ifstream(folder / "standin.do") >> action;
    const fs::path record = folder / "standin.record";

    QDBusConnection bus = QDBusConnection::sessionBus();
    const std::string mainName(tavrin::Constants::mainAppBundleID);
    const bool owned = bus.isConnected() && bus.registerService(QString::fromStdString(mainName));
    append(record,
           "pid " + std::to_string(::getpid()) + " session " + std::to_string(::getsid(0)) + " arguments " +
               std::to_string(argc - 1) + " owned " + std::to_string(owned) + " launcher " +
               std::to_string(platform::nameHasOwner(bus, "com.tavrin.Startel", std::chrono::seconds(2))));

    platform::DistributedNotificationCenter center(bus);
    if (action == "exit") {
        return 3;
    }
    if (action == "post-other") {
        center.post("terminationNotification", "com.tavrin.other");
        bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetId"));
        append(record, "posted-other");
        waitForFile(folder / "standin.post");
    }
    if (action == "post" || action == "post-other") {
        center.post("terminationNotification", mainName);
    }
    if (action == "write") {
        waitForFile(folder / "standin.write");
        const std::string line = "written after the launcher\n";
        const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
        append(record, written == static_cast<ssize_t>(line.size())
                           ? "write ok"
                           : "write " + std::string(std::strerror(errno)));
    }
    waitForFile(folder / "standin.end");
    return 0;
}
