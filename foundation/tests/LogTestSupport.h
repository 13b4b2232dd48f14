#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "bedrune/Logger.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "testbed/ScopedHome.h"

namespace bedrune::testing {

inline std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The log's text with every time of a prefix replaced by "T", so that lines compare exactly.
inline std::string withoutTimes(const std::string& text) {
    static const std::regex time(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \+0000 )");
    return std::regex_replace(text, time, "[T ");
}

// A private home, a main bundle named "Tavrin" and a fresh logger, for one test.
class LogScope {
public:
    explicit LogScope(platform::InfoDictionary info = {{"CFBundleName", "Tavrin"},
                                                       {"CFBundleIdentifier", "com.tavrin.tests"}})
        : bundle_(platform::Bundle::create(std::move(info), std::nullopt)) {
        Logger::resetForTesting();
    }
    ~LogScope() { Logger::resetForTesting(); }

    const testbed::ScopedHome& home() const { return home_; }
    std::filesystem::path documents() const { return home_.home() / "Documents"; }
    std::filesystem::path logFile() const { return documents() / std::string(Logger::kInitialFileName); }
    // The log as written, times replaced; absent when there is no file.
    std::optional<std::string> log() const {
        auto text = readFile(logFile());
        if (!text) return std::nullopt;
        return withoutTimes(*text);
    }

private:
    testbed::ScopedHome home_;
    platform::ScopedMainBundle bundle_;
};

}  // namespace bedrune::testing
