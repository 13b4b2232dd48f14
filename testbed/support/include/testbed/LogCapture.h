#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Logger.h"
#include "platform/defaults/UserDefaults.h"
#include "testbed/ScopedHome.h"

namespace testbed {

// Logging on, into a log file of a private home, for one test. Header-only: a test that uses it
// links Bedrune already.
class LogCapture {
public:
    LogCapture() {
        platform::UserDefaults::resetForTesting();
        bedrune::Logger::resetForTesting();
        bedrune::Logger::makeLogging(true);
    }
    ~LogCapture() {
        bedrune::Logger::resetForTesting();
        platform::UserDefaults::resetForTesting();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written so far that contain `needle`.
    std::vector<std::string> lines(std::string_view needle) const {
        std::vector<std::string> found;
        const auto path = bedrune::Logger::shared()->filePath();
        if (!path) return found;
        std::ifstream file(*path);
        for (std::string line; std::getline(file, line);) {
            if (line.find(needle) != std::string::npos) found.push_back(line);
        }
        return found;
    }

    const ScopedHome& home() const { return home_; }

private:
    ScopedHome home_;
};

}  // namespace testbed
