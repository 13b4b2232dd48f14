/*
 * Resolves a launch path that holds either a literal path or a known tool, whose location is asked
 * of the platform on each call.
 */
#include "tessary/LaunchPath.h"

#include "platform/process/SystemTools.h"

namespace tessary {

std::optional<Tool> LaunchPath::tool() const {
    if (const Tool* tool = std::get_if<Tool>(&value_)) {
        return *tool;
    }
    return std::nullopt;
}

std::string LaunchPath::executablePath() const {
    if (const std::string* path = std::get_if<std::string>(&value_)) {
        return *path;
    }
    switch (std::get<Tool>(value_)) {
        case Tool::portLister:
            return std::string(platform::lsofPath());
        case Tool::processLister:
            return std::string(platform::psPath());
        case Tool::signalSender:
            return std::string(platform::killPath());
    }
    // Reached by a Tool value that no case above names.
    return {};
}

}  // namespace tessary
