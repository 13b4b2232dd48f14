#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/bundle/Bundle.h"

namespace gorvath {

// Where the library's resource bundle may lie, in the order they are tried: the main bundle's
// resource folder, the resource folder beside the library (<libdir>/../share/tavrin), and the
// program's own folder. An absent one is skipped.
struct ResourceBundleRoots {
    std::optional<std::filesystem::path> mainResources;
    std::optional<std::filesystem::path> libraryResources;
    std::optional<std::filesystem::path> programDirectory;
};

ResourceBundleRoots defaultResourceBundleRoots();

// Finds "Gorvath_Gorvath.bundle" under the first root where it opens, once: the first access
// searches (concurrent first accesses search once), later ones give the same bundle even when it
// has gone from the disk meanwhile. Finding none is a damaged installation: a fatal stop.
class ResourceBundleLocator {
public:
    static constexpr std::string_view kBundleFolderName = "Gorvath_Gorvath.bundle";

    explicit ResourceBundleLocator(std::function<ResourceBundleRoots()> roots);

    std::shared_ptr<const platform::Bundle> bundle();

private:
    std::function<ResourceBundleRoots()> roots_;
    std::once_flag once_;
    std::shared_ptr<const platform::Bundle> bundle_;
};

// The process's resource bundle of the library, over the default roots.
std::shared_ptr<const platform::Bundle> resourceBundle();

}  // namespace gorvath
