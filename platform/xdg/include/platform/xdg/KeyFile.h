#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The groups and keys of a desktop-entry style file ("[Group]" lines, "key=value" lines, "#"
// comments). Keys and values are trimmed; of a repeated key the last value counts, as GLib reads it.
class KeyFile {
public:
    static KeyFile parse(std::string_view text);
    // Absent when the file is missing or cannot be read; links are followed.
    static std::optional<KeyFile> read(const std::filesystem::path& file);

    const std::string* value(std::string_view group, std::string_view key) const;
    // The name of the file's first group: a desktop entry's must be "Desktop Entry".
    const std::optional<std::string>& firstGroup() const { return firstGroup_; }

private:
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> groups_;
    std::optional<std::string> firstGroup_;
};

// The entries of a ";"-separated list value, empty ones left out.
std::vector<std::string> keyFileList(std::string_view value);

// Blanks and a carriage return trimmed from both ends.
std::string_view keyFileTrimmed(std::string_view text);

}  // namespace platform
