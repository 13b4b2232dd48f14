// The program's start with a client that only reports: beside the file named by
// TAVRIN_PROBE_RECORD it writes what the first start got, and the tool tips' delay once the
// delay of the launch is stored, and ends with 42 when a quit signal arrives through the watcher.

#include <QApplication>
#include <QStyle>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/defaults/UserDefaults.h"
#include "tavrin/ProgramStart.h"
#include "tavrin/QuitSignals.h"
#include "tavrin/SingleInstance.h"

int main(int argc, char** argv) {
    const char* record = std::getenv("TAVRIN_PROBE_RECORD");
    return tavrin::startProgram(argc, argv, [record](tavrin::PrimaryStart& start) {
        const auto watcher = tavrin::QuitSignalWatcher::create([] { QApplication::exit(42); });
        platform::UserDefaults::standard()->set("NSInitialToolTipDelay", 500.0);
        {
            std::ofstream file(record, std::ios::app);
            file << (start.role == tavrin::InstanceRole::primary ? "primary" : "unguarded") << " "
                 << start.arguments.size() << (watcher ? " watching" : " deaf") << " tool tips after "
                 << QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay) << "\n";
        }
        return QApplication::exec();
    });
}
