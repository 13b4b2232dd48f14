#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace platform {

// A program the desktop starts at login: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<id>.desktop.
namespace autostart {

enum class EntryState {
    none,            // no entry, or one that cannot be read
    enabled,         // an application the desktop starts
    disabled,        // an application switched off (Hidden=true or X-GNOME-Autostart-enabled=false)
    notApplication,  // a file without a [Desktop Entry] of Type=Application
};

std::filesystem::path entryPath(std::string_view id);

// Writes the entry atomically (mode 0644) that starts `executable`, an absolute path, and that the
// desktop skips once the executable is gone.
std::expected<void, Error> add(std::string_view id, std::string_view name,
                               const std::filesystem::path& executable);
// Removes the entry; no entry is no error.
std::expected<void, Error> remove(std::string_view id);
EntryState state(std::string_view id);

// `argument` as one argument of an Exec value: in double quotes, with `"`, `` ` ``, `$` and `\`
// escaped, then escaped again as a string value, and `%` doubled.
std::string execArgument(std::string_view argument);

}  // namespace autostart
}  // namespace platform
