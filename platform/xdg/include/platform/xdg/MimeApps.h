#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/Error.h"

namespace platform {

// Which applications open a MIME type (a URL scheme's is "x-scheme-handler/<scheme>"), by the XDG
// MIME-applications rules. Applications are desktop-file ids ("org.example.App.desktop"; a file in
// a sub-folder "kde/app.desktop" is "kde-app.desktop"). The lists are read, in this order,
// from the config home, the config folders, then "applications/" of the data home and the data
// folders, each "<desktop>-mimeapps.list" (per XDG_CURRENT_DESKTOP) before "mimeapps.list".
// The folders are those of the environment at construction; every query reads the files afresh.
class MimeApps {
public:
    MimeApps();

    // The installed applications for the type: each list's added associations, then the desktop
    // files that name the type, less what a list of equal or higher precedence removes.
    std::vector<std::string> handlers(std::string_view mimeType) const;

    // The first installed application a list names as the type's default, the lists in order.
    std::optional<std::string> explicitDefault(std::string_view mimeType) const;

    // The explicit default, else the first handler.
    std::optional<std::string> defaultHandler(std::string_view mimeType) const;

    // Makes `desktopId` the type's default in the user's own "mimeapps.list" of the config home:
    // only that key changes; every other line, and the file's mode, stay.
    std::expected<void, Error> setDefault(std::string_view mimeType, std::string_view desktopId) const;

private:
    std::vector<std::filesystem::path> lists_;
    std::vector<std::filesystem::path> applicationFolders_;
    std::filesystem::path userList_;
};

}  // namespace platform
