#pragma once

#include <filesystem>
#include <optional>

namespace bedrune {

// The two well-known folders, looked up afresh on every read.
class Folder {
public:
    // $XDG_DATA_HOME/tavrin, made (mode 0700) when missing; every read logs whether the folder
    // could be made. Absent when the data home cannot be made or the main bundle has no
    // identifier.
    static std::optional<std::filesystem::path> applicationDataDirectory();
    // The user's documents folder; never made, nothing logged.
    static std::optional<std::filesystem::path> documentsDirectory();
};

}  // namespace bedrune
