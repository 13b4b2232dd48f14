/*
 * Turns key-file text into a map of groups, each a map of keys to values, and answers lookups from
 * it. Reading a file only loads its bytes, up to a size limit, and hands them to the parser. The
 * parser and the list splitter both cut their input with the same trimming function, so blanks
 * around headers, keys, values and list entries do not count.
 */
#include "platform/xdg/KeyFile.h"

#include "platform/files/ReadFile.h"

namespace platform {
namespace {

// Lists and desktop entries are a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaximumKeyFileSize = 1 << 20;

}  // namespace

std::string_view keyFileTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

KeyFile KeyFile::parse(std::string_view text) {
    KeyFile file;
    // The group that key lines now go to, or null before the first header and after a broken one,
    // where keys are dropped. The pointer stays valid as groups are added, since a std::map does
    // not move its elements.
    std::map<std::string, std::string, std::less<>>* group = nullptr;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = keyFileTrimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            const bool named = line.back() == ']';
            const std::string name(named ? line.substr(1, line.size() - 2) : line);
            // A broken header still comes first: its whole line names no group a reader looks for.
            if (!file.firstGroup_) file.firstGroup_ = name;
            // A header that appears twice finds its existing group again, so the keys of both
            // parts are merged.
            group = named ? &file.groups_[name] : nullptr;
            continue;
        }
        const auto equals = line.find('=');
        if (group == nullptr || equals == std::string_view::npos) continue;
        (*group)[std::string(keyFileTrimmed(line.substr(0, equals)))] =
            std::string(keyFileTrimmed(line.substr(equals + 1)));
    }
    return file;
}

std::optional<KeyFile> KeyFile::read(const std::filesystem::path& path) {
    const auto bytes =
        readFileIfPresent(path, kMaximumKeyFileSize, {.followLinks = true, .ownedByUser = false});
    // The outer value is missing on a read error and the inner one when there is no file; callers
    // see both as absent.
    if (!bytes || !*bytes) return std::nullopt;
    const auto& content = **bytes;
    return parse(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

// The pointer refers into this KeyFile and must not outlive it.
const std::string* KeyFile::value(std::string_view group, std::string_view key) const {
    const auto found = groups_.find(group);
    if (found == groups_.end()) return nullptr;
    const auto entry = found->second.find(key);
    return entry == found->second.end() ? nullptr : &entry->second;
}

std::vector<std::string> keyFileList(std::string_view value) {
    std::vector<std::string> entries;
    while (!value.empty()) {
        const auto semicolon = value.find(';');
        const auto entry = keyFileTrimmed(value.substr(0, semicolon));
        if (!entry.empty()) entries.emplace_back(entry);
        value = semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon + 1);
    }
    return entries;
}

}  // namespace platform
