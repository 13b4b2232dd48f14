#pragma once

#include <optional>
#include <string>

#include "codrel/PinningMode.h"

namespace codrel {

// What an executor is built from: the backend host's base address, the user agent its
// requests carry, and the host's pinning mode.
struct ExecutorConfiguration {
    std::string domain;
    std::optional<std::string> userAgent;
    PinningMode pinningMode;
};

}  // namespace codrel
