/*
 * Finds the applications for a MIME type from the mimeapps.list files and the installed desktop
 * files, and writes the user's own choice back. The constructor fixes the paths of the lists and
 * application folders in order of precedence. Each query then builds a fresh index of desktop
 * files and walks the lists in that order, accepting only ids whose entry can be read and is not
 * hidden. Setting a default edits the text of the list line by line rather than writing out a
 * parsed KeyFile, which would lose comments and the order of lines. The new text replaces the file
 * in one atomic write.
 */
#include "platform/xdg/MimeApps.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <system_error>

#include "platform/base/ControlCharacters.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"
#include "platform/xdg/EnsureDirectory.h"
#include "platform/xdg/XdgDirectories.h"

namespace platform {
namespace {

constexpr std::string_view kDefaultGroup = "Default Applications";
constexpr std::string_view kAddedGroup = "Added Associations";
constexpr std::string_view kRemovedGroup = "Removed Associations";
constexpr std::string_view kListName = "mimeapps.list";
constexpr std::string_view kDesktopSuffix = ".desktop";
constexpr std::size_t kMaximumListSize = 1 << 20;
constexpr mode_t kNewListMode = 0644;

// Splits the variable at colons and lowercases each name, since the list files use lowercase
// prefixes: "Test:GNOME" gives "test" and "gnome". A name with a slash is dropped, as it becomes
// part of a file name and would point into another folder.
std::vector<std::string> currentDesktops() {
    std::vector<std::string> desktops;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::string_view rest = value == nullptr ? std::string_view() : std::string_view(value);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        std::string name(rest.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!name.empty() && name.find('/') == std::string::npos) desktops.push_back(std::move(name));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return desktops;
}

// Desktop-file id → file, the first folder that has the id winning; ids sorted within the index
// so that the order of handlers does not depend on the order a folder lists its files in.
using DesktopIndex = std::map<std::string, std::filesystem::path>;

// The id is the path below the folder with slashes turned into dashes, so "vendor/c.desktop"
// becomes "vendor-c.desktop". The folders must come in order of precedence, because the first file
// found for an id is kept.
DesktopIndex indexDesktopFiles(const std::vector<std::filesystem::path>& folders) {
    DesktopIndex index;
    for (const auto& folder : folders) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        // An error, such as a missing folder, ends the walk of this folder only; the next folder
        // starts with its own error code.
        for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
            const auto& path = walk->path();
            if (path.extension() != kDesktopSuffix || !walk->is_regular_file(error)) continue;
            std::string id = path.lexically_relative(folder).generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            // emplace leaves an existing id untouched, which is what lets a user's file shadow the
            // system's.
            index.emplace(std::move(id), path);
        }
    }
    return index;
}

bool isHidden(const KeyFile& entry) {
    const auto* hidden = entry.value("Desktop Entry", "Hidden");
    return hidden != nullptr && *hidden == "true";
}

// Reads desktop entries on first use and remembers the result, including the absence of one, so a
// query parses each file at most once. Pointers it hands out stay valid while it lives, because
// the map's elements do not move.
class Installed {
public:
    explicit Installed(const std::vector<std::filesystem::path>& folders)
        : index_(indexDesktopFiles(folders)) {}

    // A hidden entry hides the same id of a folder further down too: it is how a user deletes one.
    const KeyFile* entry(const std::string& id) {
        auto cached = entries_.find(id);
        if (cached == entries_.end()) {
            const auto file = index_.find(id);
            std::optional<KeyFile> entry;
            if (file != index_.end()) entry = KeyFile::read(file->second);
            // The index holds one file per id, so dropping the hidden entry here leaves no lower
            // folder to fall back to.
            if (entry && isHidden(*entry)) entry.reset();
            cached = entries_.emplace(id, std::move(entry)).first;
        }
        return cached->second ? &*cached->second : nullptr;
    }

    bool contains(const std::string& id) { return entry(id) != nullptr; }

    const DesktopIndex& index() const { return index_; }

private:
    DesktopIndex index_;
    std::map<std::string, std::optional<KeyFile>> entries_;
};

// What a key or a list entry must not hold for the line we write to mean what we write.
bool validMimeType(std::string_view type) {
    // A line break would start a new line, "=" would end the key early, and a leading "#" or "["
    // would turn the line into a comment or a header.
    return !type.empty() && !hasControlCharacter(type) &&
           type.find_first_of("=[]; #") == std::string_view::npos;
}

// The size test refuses a bare ".desktop". A ";" would split the id into two list entries, and a
// "/" cannot occur in an id because the index replaces it with a dash.
bool validDesktopId(std::string_view id) {
    return id.size() > kDesktopSuffix.size() && id.ends_with(kDesktopSuffix) && !hasControlCharacter(id) &&
           id.find_first_of(";/") == std::string_view::npos;
}

// Empty means that the line is no header; "[]" gives the same result, so it does not end the group
// before it here.
std::string_view groupName(std::string_view line) {
    line = keyFileTrimmed(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return {};
    return line.substr(1, line.size() - 2);
}

// Blanks around the key are ignored, so "type = a.desktop" matches as well as "type=a.desktop",
// just as the parser would read them.
bool isKeyLine(std::string_view line, std::string_view key) {
    line = keyFileTrimmed(line);
    const auto equals = line.find('=');
    return equals != std::string_view::npos && !line.starts_with("#") &&
           keyFileTrimmed(line.substr(0, equals)) == key;
}

// The list with the type's default set: an existing key replaced in place, else added at the end
// of the group, else the group added at the end of the file.
std::string withDefault(std::string_view content, std::string_view type, std::string_view id) {
    const std::string keyLine = std::string(type) + "=" + std::string(id) + ";";
    std::vector<std::string> lines;
    for (std::string_view rest = content; !rest.empty();) {
        const auto end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    bool inGroup = false;
    bool replaced = false;
    // Blank lines do not move this position. With a header, one key, a blank line and then another
    // group, it ends at 2, so the new key goes above the blank line and stays with its group.
    std::optional<std::size_t> insertAt;  // after the group's last key or its header
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto group = groupName(lines[i]); !group.empty()) {
            inGroup = group == kDefaultGroup;
            if (inGroup) insertAt = i + 1;
            continue;
        }
        if (!inGroup) continue;
        if (isKeyLine(lines[i], type)) {
            lines[i] = keyLine;  // every copy, so that neither reading of a repeated key differs
            replaced = true;
        }
        if (!keyFileTrimmed(lines[i]).empty()) insertAt = i + 1;
    }
    if (!replaced) {
        if (insertAt) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*insertAt), keyLine);
        } else {
            // Sets the new group off with a blank line, unless the file is empty or already ends
            // in one.
            if (!lines.empty() && !keyFileTrimmed(lines.back()).empty()) lines.emplace_back();
            lines.emplace_back("[" + std::string(kDefaultGroup) + "]");
            lines.push_back(keyLine);
        }
    }
    std::string result;
    // Every line gets a newline, so a file whose last line had none gains one.
    for (const auto& line : lines) result += line + "\n";
    return result;
}

}  // namespace

// Fills the lists in order of precedence. With the desktops "test" and "gnome", each folder
// contributes test-mimeapps.list, gnome-mimeapps.list and mimeapps.list, in that order.
MimeApps::MimeApps() : userList_(configHome() / kListName) {
    const auto desktops = currentDesktops();
    auto addFolder = [&](const std::filesystem::path& folder) {
        for (const auto& desktop : desktops)
            lists_.push_back(folder / (desktop + "-" + std::string(kListName)));
        lists_.push_back(folder / kListName);
    };
    addFolder(configHome());
    for (const auto& folder : configDirs()) addFolder(folder);
    // The data home goes first so that the user's desktop files win over the system's in the
    // index.
    applicationFolders_.push_back(dataHome() / "applications");
    for (const auto& folder : dataDirs()) applicationFolders_.push_back(folder / "applications");
    for (const auto& folder : applicationFolders_) addFolder(folder);
}

// Builds the result in two passes: the associations added by the lists, in list order, then the
// desktop files that declare the type, sorted by id. An id appears once, at its first place.
std::vector<std::string> MimeApps::handlers(std::string_view mimeType) const {
    Installed installed(applicationFolders_);
    std::vector<std::string> found;
    std::set<std::string> removed;
    auto add = [&](const std::string& id) {
        // Removals are checked when an id is added, so one recorded later does not take out an id
        // already found.
        if (removed.contains(id) || std::find(found.begin(), found.end(), id) != found.end()) return;
        if (installed.contains(id)) found.push_back(id);
    };
    for (const auto& list : lists_) {
        const auto file = KeyFile::read(list);
        if (!file) continue;
        if (const auto* added = file->value(kAddedGroup, mimeType)) {
            for (const auto& id : keyFileList(*added)) add(id);
        }
        // A removal applies to this list's own additions no more than to those above it.
        if (const auto* gone = file->value(kRemovedGroup, mimeType)) {
            for (auto& id : keyFileList(*gone)) removed.insert(std::move(id));
        }
    }
    // Must follow the loop over the lists, so that added associations come before declared ones
    // and the removals are already known.
    for (const auto& [id, path] : installed.index()) {
        const auto* entry = installed.entry(id);
        const auto* types = entry == nullptr ? nullptr : entry->value("Desktop Entry", "MimeType");
        if (types == nullptr) continue;
        const auto listed = keyFileList(*types);
        if (std::find(listed.begin(), listed.end(), mimeType) != listed.end()) add(id);
    }
    return found;
}

// The first installed id ends the search. From "gone.desktop;b.desktop;" it returns b.desktop if
// only that one is installed; if neither is, the next list is tried.
std::optional<std::string> MimeApps::explicitDefault(std::string_view mimeType) const {
    Installed installed(applicationFolders_);
    for (const auto& list : lists_) {
        const auto file = KeyFile::read(list);
        const auto* value = file ? file->value(kDefaultGroup, mimeType) : nullptr;
        if (value == nullptr) continue;
        for (const auto& id : keyFileList(*value)) {
            if (installed.contains(id)) return id;
        }
    }
    return std::nullopt;
}

std::optional<std::string> MimeApps::defaultHandler(std::string_view mimeType) const {
    if (auto chosen = explicitDefault(mimeType)) return chosen;
    auto all = handlers(mimeType);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
}

// Checks its arguments before touching the disk, then finds the real file, creates its folder,
// reads the old text and writes the new. A failure at any step before the write leaves the list as
// it was.
std::expected<void, Error> MimeApps::setDefault(std::string_view mimeType, std::string_view desktopId) const {
    if (!validMimeType(mimeType) || !validDesktopId(desktopId)) return std::unexpected(Error::posix(EINVAL));
    // A list kept elsewhere and linked here (a dotfiles folder) is updated where it lives.
    auto target = userList_;
    struct stat link {};
    // lstat looks at the link itself, where stat would report the file behind it. When nothing
    // exists yet, the call fails and the target stays the plain path.
    if (::lstat(userList_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code error;
        // canonical needs an existing target, so a dangling link ends in an error and is not
        // replaced.
        target = std::filesystem::canonical(userList_, error);
        if (error) return std::unexpected(Error::posix(error.value()));
    }
    if (auto folder = ensureDirectory(target.parent_path()); !folder) return std::unexpected(folder.error());
    const auto bytes =
        readFileIfPresent(target, kMaximumListSize, {.followLinks = false, .ownedByUser = true});
    // Only a real read error stops here. A missing file is a value with nothing inside, and the
    // list then starts out empty.
    if (!bytes) return std::unexpected(bytes.error());
    mode_t mode = kNewListMode;
    std::string content;
    if (*bytes) {
        content.assign((*bytes)->begin(), (*bytes)->end());
        struct stat status {};
        // Keeps the permission bits of the existing file, since the atomic write is given the mode
        // explicitly; 07777 masks out the file type.
        if (::stat(target.c_str(), &status) == 0) mode = status.st_mode & 07777;
    }
    return writeFileAtomically(target, withDefault(content, mimeType, desktopId), mode);
}

}  // namespace platform
