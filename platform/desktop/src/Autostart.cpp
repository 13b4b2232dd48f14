#include "platform/desktop/Autostart.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/base/ControlCharacters.h"
#include "platform/files/AtomicFile.h"
#include "platform/xdg/EnsureDirectory.h"
#include "platform/xdg/KeyFile.h"
#include "platform/xdg/XdgDirectories.h"

namespace platform::autostart {
namespace {

constexpr mode_t kEntryMode = 0644;

// A string value of a desktop entry: a backslash is the escape character.
std::string escapedStringValue(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::filesystem::path entryPath(std::string_view id) {
    return configHome() / "autostart" / (std::string(id) + ".desktop");
}

std::string execArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : escapedStringValue(quoted)) {
        if (c == '%') value += '%';
        value += c;
    }
    return value;
}

std::expected<void, Error> add(std::string_view id, std::string_view name,
                               const std::filesystem::path& executable) {
    // A line break in a value would start a key of its own.
    if (!executable.is_absolute() || hasControlCharacter(executable.native()) || hasControlCharacter(name))
        return std::unexpected(Error::posix(EINVAL));
    const auto file = entryPath(id);
    if (auto folder = ensureDirectory(file.parent_path()); !folder) return std::unexpected(folder.error());
    const std::string contents =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" +
        escapedStringValue(name) +
        "\n"
        "Exec=" +
        execArgument(executable.native()) +
        "\n"
        "TryExec=" +
        escapedStringValue(executable.native()) +
        "\n"
        "NoDisplay=true\n"
        "X-GNOME-Autostart-enabled=true\n";
    return writeFileAtomically(file, contents, kEntryMode);
}

std::expected<void, Error> remove(std::string_view id) {
    if (::unlink(entryPath(id).c_str()) != 0 && errno != ENOENT) return std::unexpected(Error::posix(errno));
    return {};
}

EntryState state(std::string_view id) {
    const auto file = KeyFile::read(entryPath(id));
    if (!file) return EntryState::none;
    // Only the first group may be the main one; keys of later groups do not count.
    constexpr std::string_view kMainGroup = "Desktop Entry";
    const auto value = [&](std::string_view key) {
        const auto* found = file->firstGroup() == kMainGroup ? file->value(kMainGroup, key) : nullptr;
        return found != nullptr ? std::optional<std::string_view>(*found) : std::nullopt;
    };
    if (value("Type") != "Application") return EntryState::notApplication;
    const bool hidden = value("Hidden") == "true";
    const bool gnomeDisabled = value("X-GNOME-Autostart-enabled") == "false";
    return hidden || gnomeDisabled ? EntryState::disabled : EntryState::enabled;
}

}  // namespace platform::autostart
