/*
 * Looks up one folder in a user-dirs.dirs file by trying to parse each line as an entry for the
 * wanted name. The line parser eats the line from the front, piece by piece, and gives up at the
 * first piece that does not fit, so comments and other names fall out without special handling.
 */
#include "UserDirsFile.h"

#include <fstream>
#include <string>

namespace platform {
namespace {

void skipBlanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// Leaves the text unchanged when the prefix is missing.
bool consume(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The text up to the closing quote, escapes resolved; absent without a closing quote.
std::optional<std::string> quotedRest(std::string_view text) {
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') return value;
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value.push_back(text[i]);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> parseLine(std::string_view line, std::string_view name,
                                               const std::filesystem::path& home) {
    skipBlanks(line);
    if (!consume(line, name)) return std::nullopt;
    skipBlanks(line);
    // Requiring "=" right after the name and blanks rejects longer names that merely begin with
    // the wanted one.
    if (!consume(line, "=")) return std::nullopt;
    skipBlanks(line);
    if (!consume(line, "\"")) return std::nullopt;
    bool underHome = false;
    // The slash or quote after $HOME is part of the test, so that "$HOMEDIR/x" is not taken for a
    // path under the home folder.
    if (line.starts_with("$HOME/") || line.starts_with("$HOME\"")) {
        underHome = true;
        // Removes the five characters of "$HOME" and keeps the slash or the closing quote for the
        // steps below.
        line.remove_prefix(5);
    } else if (!line.starts_with("/")) {
        return std::nullopt;
    }
    auto value = quotedRest(line);
    if (!value) return std::nullopt;
    if (!underHome) return std::filesystem::path(*value);
    // "$HOME/" names the home folder itself.
    std::string_view relative = *value;
    while (relative.starts_with("/")) relative.remove_prefix(1);
    // The leading slashes had to go first: joining home with the absolute "/Documents" would yield
    // "/Documents" and lose home.
    return relative.empty() ? home : home / relative;
}

}  // namespace

std::optional<std::filesystem::path> userDirFromFile(const std::filesystem::path& file, std::string_view name,
                                                     const std::filesystem::path& home) {
    // A file that cannot be opened yields no lines, so the result is absent.
    std::ifstream stream(file);
    std::optional<std::filesystem::path> found;
    for (std::string line; std::getline(stream, line);) {
        if (auto path = parseLine(line, name, home)) found = std::move(path);
    }
    return found;
}

}  // namespace platform
