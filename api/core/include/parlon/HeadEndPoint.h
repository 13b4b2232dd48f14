#pragma once

#include <optional>
#include <string>

#include "codrel/EndPoint.h"

namespace parlon {

// A HEAD request to the configured absolute URL itself: no path, no headers, no body.
struct HeadEndPoint final : codrel::EndPoint {
    std::optional<std::string> path() const override { return std::nullopt; }
    codrel::HTTPMethod method() const override { return codrel::HTTPMethod::head; }
};

}  // namespace parlon
