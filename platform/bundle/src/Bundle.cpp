/*
 * Builds bundles from a table of values and a resource folder, and answers key and file lookups on
 * them. The main bundle lives in one mutex-guarded state: start-up code registers its values once,
 * the first `main` call builds the bundle from them, and `exchangeMain` swaps it. `at` takes the
 * other route, checking the folder and reading its information file before it calls the same
 * `create`. File lookups go to the disk on each call, so they see files added or removed after the
 * bundle was made.
 */
#include "platform/bundle/Bundle.h"
#include "platform/bundle/MainBundleInfo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/error/Fatal.h"

namespace platform {
namespace {

// Foundation's code for data that does not read as the expected property list or JSON.
constexpr std::string_view kCocoaErrorDomain = "NSCocoaErrorDomain";
constexpr std::int64_t kReadCorruptError = 3840;

// `registeredInfo` is set at most once and outlives `current`, which can be dropped and built
// again from it. The mutex guards both.
struct MainBundleState {
    std::mutex mutex;
    std::optional<InfoDictionary> registeredInfo;
    std::shared_ptr<const Bundle> current;
};

// A function-local static is built on first use, so registration that runs before the program's
// `main` finds it ready whatever the order of static initialisation.
MainBundleState& mainState() {
    static MainBundleState state;
    return state;
}

// `share/tavrin/` beside the folder of the running executable: `<prefix>/bin/../share/tavrin`.
std::optional<std::filesystem::path> programResourcePath() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    // Two steps up drop the file name and its folder: `/opt/x/bin/app` gives
    // `/opt/x/share/tavrin`. Nothing checks here that the folder exists; lookups in a missing one
    // find nothing.
    return executable.parent_path().parent_path() / "share" / Bundle::folderName();
}

// For "a.cer" and "cer", 5 > 4 holds and the character at 5 - 3 - 1 = 1 is the dot. The size test
// runs first, which also keeps that index from wrapping below zero on short names.
bool hasType(std::string_view fileName, std::string_view type) {
    if (type.empty()) {
        return true;
    }
    // A name that is only ".<type>" is a hidden file without a type.
    return fileName.size() > type.size() + 1 && fileName.ends_with(type) &&
           fileName[fileName.size() - type.size() - 1] == '.';
}

// Follows symbolic links, so a link to a file counts. The error overload turns a missing or
// unreadable path into false instead of an exception.
bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::expected<InfoDictionary, Error> readInfoFile(const std::filesystem::path& file) {
    // Cleared first so that a stale value from an earlier call is not taken for the reason the
    // open failed; if it is still 0 afterwards, EIO stands in.
    errno = 0;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        if (errno == ENOENT) {
            return InfoDictionary{};
        }
        return std::unexpected(Error::posix(errno != 0 ? errno : EIO));
    }
    std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) {
        return std::unexpected(Error::posix(EIO));
    }
    nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, malformed text parses to a discarded value, which is not an object
    // either, so this one test covers both bad syntax and a wrong top-level type.
    if (!document.is_object()) {
        return std::unexpected(Error(std::string(kCocoaErrorDomain), kReadCorruptError,
                                     "The bundle information " + file.string() + " is not a JSON object."));
    }
    InfoDictionary info;
    for (const auto& [key, value] : document.items()) {
        if (const auto* text = value.get_ptr<const std::string*>()) {
            info.emplace(key, *text);
        }
    }
    return info;
}

}  // namespace

Bundle::Bundle(Token, InfoDictionary info, std::optional<std::filesystem::path> resourcePath)
    : info_(std::move(info)), resourcePath_(std::move(resourcePath)) {}

std::shared_ptr<const Bundle> Bundle::create(InfoDictionary info,
                                             std::optional<std::filesystem::path> resourcePath) {
    // `make_shared` needs a public constructor; the private `Token` argument is what steers
    // callers to this function.
    return std::make_shared<const Bundle>(Token{}, std::move(info), std::move(resourcePath));
}

std::shared_ptr<const Bundle> Bundle::main() {
    auto& state = mainState();
    std::lock_guard lock(state.mutex);
    if (!state.current) {
        // `value_or` copies the registered values, so they are still there when the bundle has to
        // be built again. Without a registration the bundle has an empty dictionary.
        state.current = create(state.registeredInfo.value_or(InfoDictionary{}), programResourcePath());
    }
    return state.current;
}

void Bundle::registerMainInfo(InfoDictionary info) {
    auto& state = mainState();
    {
        // The inner block releases the lock before `fatal` is reached.
        std::lock_guard lock(state.mutex);
        if (!state.registeredInfo) {
            state.registeredInfo = std::move(info);
            // A bundle made before registration (by another library's start-up) lacks the values.
            state.current.reset();
            return;
        }
    }
    fatal("Bundle: the main bundle's information is registered twice; one tavrin_bundle_info per executable");
}

std::shared_ptr<const Bundle> Bundle::exchangeMain(std::shared_ptr<const Bundle> replacement) {
    auto& state = mainState();
    std::lock_guard lock(state.mutex);
    // The replaced bundle is handed out rather than destroyed under the lock. A null replacement
    // leaves `registeredInfo` alone, which is what lets the next `main` rebuild.
    return std::exchange(state.current, std::move(replacement));
}

std::expected<std::shared_ptr<const Bundle>, Error> Bundle::at(const std::filesystem::path& folder) {
    struct stat status {};
    // `stat` follows links, so a link to a folder is accepted. A missing folder has to fail here:
    // `readInfoFile` would take its ENOENT for an absent, optional information file.
    if (::stat(folder.c_str(), &status) != 0) {
        return std::unexpected(Error::posix(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return std::unexpected(Error::posix(ENOTDIR));
    }
    auto info = readInfoFile(folder / kBundleInfoFileName);
    if (!info) {
        return std::unexpected(std::move(info.error()));
    }
    return create(std::move(*info), folder);
}

std::optional<std::string> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    if (auto found = info_.find(key); found != info_.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    return objectForInfoDictionaryKey(kBundleIdentifierKey);
}

std::vector<std::filesystem::path> Bundle::paths(std::string_view forResourcesOfType) const {
    std::vector<std::filesystem::path> found;
    if (!resourcePath_) {
        return found;
    }
    std::error_code error;
    // An error on opening or advancing ends the loop, and the files found up to then are still
    // returned.
    for (std::filesystem::directory_iterator entry(*resourcePath_, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name != kBundleInfoFileName && hasType(name, forResourcesOfType) &&
            isRegularFile(entry->path())) {
            found.push_back(entry->path());
        }
    }
    // Directory order is unspecified. Names compare by bytes, so "Z.cer" comes before "a.cer".
    std::ranges::sort(found, {}, [](const std::filesystem::path& file) { return file.filename().string(); });
    return found;
}

std::optional<std::filesystem::path> Bundle::path(std::string_view forResource,
                                                  std::string_view ofType) const {
    if (!resourcePath_ || forResource.empty() || forResource.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string fileName(forResource);
    if (!ofType.empty()) {
        fileName.append(".").append(ofType);
    }
    // Compared after joining, so "Info" with "json" and "Info.json" with an empty type are both
    // refused.
    if (fileName == kBundleInfoFileName) {
        return std::nullopt;
    }
    std::filesystem::path candidate = *resourcePath_ / fileName;
    if (!isRegularFile(candidate)) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<std::filesystem::path> Bundle::path(std::string_view forResource, std::string_view ofType,
                                                  std::string_view inDirectory) const {
    if (inDirectory.empty()) return path(forResource, ofType);
    // Refusing "/" also matters for absolute folders, since joining one would replace the resource
    // path altogether. The ".." test looks anywhere in a part, so a name such as "a..b" finds
    // nothing either.
    for (const std::string_view part : {forResource, ofType, inDirectory}) {
        if (part.find('/') != std::string_view::npos || part.find("..") != std::string_view::npos) {
            return std::nullopt;
        }
    }
    if (!resourcePath_ || forResource.empty()) return std::nullopt;
    std::string fileName(forResource);
    if (!ofType.empty()) fileName.append(".").append(ofType);
    std::filesystem::path candidate = *resourcePath_ / inDirectory / fileName;
    if (!isRegularFile(candidate)) return std::nullopt;
    return candidate;
}

void registerMainBundleInfo(const BundleInfoEntry* entries, std::size_t count) {
    InfoDictionary info;
    // `emplace` keeps the first value when a key occurs twice.
    for (std::size_t index = 0; index < count; ++index) info.emplace(entries[index].key, entries[index].value);
    Bundle::registerMainInfo(std::move(info));
}

}  // namespace platform
