// The program's start with a client that only reports: beside the file named by
// TAVRIN_PROBE_RECORD it writes what the first start got, and ends with 42 when a quit signal
// arrives through the watcher.

#include <QApplication>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tavrin/ProgramStart.h"
#include "tavrin/QuitSignals.h"
#include "tavrin/SingleInstance.h"

int main(int argc, char** argv) {
    const char* record = std::getenv("TAVRIN_PROBE_RECORD");
    return tavrin::startProgram(argc, argv, [record](tavrin::PrimaryStart& start) {
        const auto watcher = tavrin::QuitSignalWatcher::create([] { QApplication::exit(42); });
        {
            std::ofstream file(record, std::ios::app);
            file << (start.role == tavrin::InstanceRole::primary ? "primary" : "unguarded") << " "
                 << start.arguments.size() << (watcher ? " watching" : " deaf") << "\n";
        }
        return QApplication::exec();
    });
}
