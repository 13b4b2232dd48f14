#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpertool/HelperConfig.h"
#include "platform/process/RunToEnd.h"

namespace helpertool {

// Runs the programs helper.conf names, by absolute path, with an environment of the helper's
// own and a bound; never through a shell.
class Tools {
public:
    explicit Tools(const HelperConfig& config) : config_(config) {}

    // Fails when the configuration names no such program or it cannot be started.
    std::expected<platform::ProcessResult, std::string> run(
        std::string_view program, std::vector<std::string> arguments, std::optional<std::string> input = std::nullopt,
        std::vector<std::string> environment = {}, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The same, true when it exited with 0 in time.
    bool succeeds(std::string_view program, std::vector<std::string> arguments,
                  std::optional<std::string> input = std::nullopt) const;

    const HelperConfig& config() const { return config_; }

private:
    const HelperConfig& config_;
};

}  // namespace helpertool
