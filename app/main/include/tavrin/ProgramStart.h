#pragma once

#include <functional>
#include <string>
#include <vector>

class QApplication;

namespace tavrin {

class ApplicationBusObject;
enum class InstanceRole;

// What the first start hands the client it builds.
struct PrimaryStart {
    QApplication& application;
    InstanceRole role;
    // Takes later starts' requests once its handlers are set.
    ApplicationBusObject& busObject;
    // The URL or file the program was started with, if any.
    std::vector<std::string> arguments;
};

// The program's start before anything of the client is built: quit signals blocked and the
// crash handler installed before any thread, the application object with the main queue, then
// the single-instance lock. A later start forwards its request and returns 0 without calling
// `runPrimary`; the first start returns what `runPrimary` returns.
int startProgram(int argc, char** argv, const std::function<int(PrimaryStart&)>& runPrimary);

}  // namespace tavrin
