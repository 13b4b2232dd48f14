#pragma once

#include <string>

namespace platform {

// Which signals a match lets through; an empty field matches anything. A well-known sender name
// matches whichever connection owns it.
struct DBusSignalRule {
    std::string sender{};
    std::string path{};
    std::string interface{};
    std::string member{};
};

}  // namespace platform
