#pragma once

#include <optional>
#include <string>
#include <variant>

#include "tessary/Tool.h"

namespace tessary {

// What a command runs: an executable by absolute path, or one of the fixed tools, whose path
// was found when the build was configured.
class LaunchPath {
public:
    LaunchPath(Tool tool) : value_(tool) {}
    LaunchPath(std::string path) : value_(std::move(path)) {}
    LaunchPath(const char* path) : value_(std::string(path)) {}

    std::optional<Tool> tool() const;
    std::string executablePath() const;

private:
    std::variant<std::string, Tool> value_;
};

}  // namespace tessary
