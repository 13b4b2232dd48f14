#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

// The user's folders by the XDG base-directory rules, read from the environment afresh on every
// call. A variable that is unset, empty or relative is ignored in favour of its default.

// HOME, else the home folder of the user's entry in the password database.
std::filesystem::path homeDirectory();

// XDG_CONFIG_HOME, else $HOME/.config.
std::filesystem::path configHome();

// XDG_DATA_HOME, else $HOME/.local/share.
std::filesystem::path dataHome();

// XDG_CACHE_HOME, else $HOME/.cache.
std::filesystem::path cacheHome();

// XDG_CONFIG_DIRS, most important first; else /etc/xdg. Relative entries are ignored.
std::vector<std::filesystem::path> configDirs();

// XDG_DATA_DIRS, most important first; else /usr/local/share and /usr/share. Relative entries
// are ignored.
std::vector<std::filesystem::path> dataDirs();

// XDG_RUNTIME_DIR; absent when the session has none (there is no default).
std::optional<std::filesystem::path> runtimeDir();

// XDG_DOCUMENTS_DIR from the environment, else the one named in user-dirs.dirs in the config
// home, else $HOME/Documents.
std::filesystem::path documentsDir();

}  // namespace platform
