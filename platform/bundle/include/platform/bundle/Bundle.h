#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/Error.h"

namespace platform {

// A bundle's information keys and their text values.
using InfoDictionary = std::map<std::string, std::string, std::less<>>;

inline constexpr std::string_view kBundleNameKey = "CFBundleName";
inline constexpr std::string_view kBundleDisplayNameKey = "CFBundleDisplayName";
inline constexpr std::string_view kBundleIdentifierKey = "CFBundleIdentifier";
inline constexpr std::string_view kBundleShortVersionKey = "CFBundleShortVersionString";
inline constexpr std::string_view kBundleVersionKey = "CFBundleVersion";

// The information file of a bundle opened with `at`; the name is never a resource.
inline constexpr std::string_view kBundleInfoFileName = "Info.json";

// A program's or library's information values and its folder of resource files.
//
// The main bundle's values are compiled into each executable (CMake's `tavrin_bundle_info`)
// and its resources are in `share/tavrin/` beside the executable's folder, in the build tree
// as when installed. A bundle never changes once made, so any thread may read it.
class Bundle {
    struct Token {};

public:
    static std::shared_ptr<const Bundle> create(InfoDictionary info,
                                                std::optional<std::filesystem::path> resourcePath);

    // The running program's bundle. Read it afresh rather than keeping it: tests replace it.
    static std::shared_ptr<const Bundle> main();

    // A library's resource bundle: the folder's files are its resources and an optional
    // "Info.json" (one JSON object; members that are not text are ignored) its information.
    static std::expected<std::shared_ptr<const Bundle>, Error> at(const std::filesystem::path& folder);

    // The one folder name used under the XDG base directories.
    static constexpr std::string_view folderName() { return "tavrin"; }

    // Called once per executable, before `main`, by the source `tavrin_bundle_info` generates.
    static void registerMainInfo(InfoDictionary info);

    Bundle(Token, InfoDictionary info, std::optional<std::filesystem::path> resourcePath);

    const InfoDictionary& infoDictionary() const { return info_; }
    std::optional<std::string> objectForInfoDictionaryKey(std::string_view key) const;
    std::optional<std::string> bundleIdentifier() const;

    const std::optional<std::filesystem::path>& resourcePath() const { return resourcePath_; }

    // Top-level files of the resource folder whose names end in "." + type (letter case
    // exact), sorted by name; every top-level file when the type is empty.
    std::vector<std::filesystem::path> paths(std::string_view forResourcesOfType) const;

    // The top-level file "<name>.<type>" (or "<name>" when the type is empty), if present.
    std::optional<std::filesystem::path> path(std::string_view forResource, std::string_view ofType) const;
    // The file "<subdirectory>/<name>.<type>" of the resource folder, if present; a "/" or ".."
    // in any part gives none, so no lookup leaves the folder it names.
    std::optional<std::filesystem::path> path(std::string_view forResource, std::string_view ofType,
                                              std::string_view inDirectory) const;

private:
    friend class ScopedMainBundle;
    // Installs `replacement` (null: the program's own, made again on the next `main`) and
    // gives back the bundle it replaced.
    static std::shared_ptr<const Bundle> exchangeMain(std::shared_ptr<const Bundle> replacement);

    InfoDictionary info_;
    std::optional<std::filesystem::path> resourcePath_;
};

}  // namespace platform
