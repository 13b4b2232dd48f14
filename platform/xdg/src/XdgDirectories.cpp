/*
 * Works out the user's and the system's base folders from environment variables, with a default
 * for each except the runtime folder. Single folders and colon-separated lists have one helper
 * each, which drop relative paths so that no result from them depends on the working folder.
 * Defaults under the home folder are built from HOME or, without it, from the password database.
 * Nothing is cached, so a changed variable takes effect on the next call.
 */
#include "platform/xdg/XdgDirectories.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "UserDirsFile.h"

namespace platform {
namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
    const char* value = ::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::filesystem::path homeFromPasswordDatabase() {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // The suggested size is only a hint and may be -1 when the system has none; the buffer then
    // starts at 4096 bytes.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int result;
    // ERANGE means the buffer was too small for the entry, so it is doubled and the call repeated.
    while ((result = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (result != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        // No usable home at all: the root folder, where writes fail visibly rather than landing
        // in whatever the working folder happens to be.
        return "/";
    }
    // pw_dir points into the local buffer; returning a path copies the text before the buffer goes
    // away.
    return found->pw_dir;
}

// Keeps absolute entries in their order and as written: "/b::rel:/a/" gives "/b" and "/a/". The
// empty entry between the colons is not absolute and is dropped along with "rel".
std::vector<std::filesystem::path> searchPath(const char* variable,
                                              std::initializer_list<const char*> fallback) {
    std::vector<std::filesystem::path> folders;
    if (const char* value = ::getenv(variable); value != nullptr) {
        std::string_view rest = value;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::filesystem::path entry(rest.substr(0, colon));
            if (entry.is_absolute()) folders.push_back(entry);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // A list without one usable entry counts as unset, like the single-folder variables.
    if (folders.empty()) folders.assign(fallback.begin(), fallback.end());
    return folders;
}

// The home folder is looked up only when the variable gives no usable path.
std::filesystem::path baseDirectory(const char* variable, const std::filesystem::path& fallbackUnderHome) {
    if (auto path = absoluteFromEnvironment(variable)) return *path;
    return homeDirectory() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path homeDirectory() {
    const char* home = ::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    return homeFromPasswordDatabase();
}

std::filesystem::path configHome() { return baseDirectory("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path dataHome() { return baseDirectory("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path cacheHome() { return baseDirectory("XDG_CACHE_HOME", ".cache"); }

std::vector<std::filesystem::path> configDirs() { return searchPath("XDG_CONFIG_DIRS", {"/etc/xdg"}); }

std::vector<std::filesystem::path> dataDirs() {
    return searchPath("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
}

std::optional<std::filesystem::path> runtimeDir() { return absoluteFromEnvironment("XDG_RUNTIME_DIR"); }

// Tries three sources in turn. The same home value expands $HOME in the file and forms the final
// default, so the two cannot disagree.
std::filesystem::path documentsDir() {
    if (auto path = absoluteFromEnvironment("XDG_DOCUMENTS_DIR")) return *path;
    const auto home = homeDirectory();
    if (auto path = userDirFromFile(configHome() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR", home)) return *path;
    return home / "Documents";
}

}  // namespace platform
