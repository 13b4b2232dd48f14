#pragma once

#include <string>
#include <variant>

#include "platform/urlsession/URL.h"

namespace codrel {

// One field of a multipart form: a text, or a local file (a file URL) whose whole contents are
// sent as a file part.
struct MultipartParameter {
    using ParameterType = std::variant<std::string, platform::URL>;

    std::string name;
    ParameterType value;
};

}  // namespace codrel
