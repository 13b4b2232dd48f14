/*
 * Finds the resource bundle on disk once and hands the same one to later callers. The search goes
 * through the main bundle's resources, a share folder next to the library's folder, and the
 * program's own folder, and takes the first that holds the bundle. Finding none ends the process.
 */
#include "gorvath/ResourceBundle.h"

#include <dlfcn.h>

#include <system_error>

#include "platform/error/Fatal.h"

namespace gorvath {

namespace {

// The folder of the shared object that holds this function.
std::optional<std::filesystem::path> libraryDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&libraryDirectory), &info) == 0 || info.dli_fname == nullptr) {
        return std::nullopt;
    }
    std::error_code error;
    // Resolving symbolic links gives the library's real location, from which the share folder is
    // derived.
    auto path = std::filesystem::canonical(info.dli_fname, error);
    if (error) return std::nullopt;
    return path.parent_path();
}

std::optional<std::filesystem::path> programDirectory() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path.parent_path();
}

}  // namespace

ResourceBundleRoots defaultResourceBundleRoots() {
    ResourceBundleRoots roots;
    roots.mainResources = platform::Bundle::main()->resourcePath();
    if (auto library = libraryDirectory()) {
        // The share folder is a sibling of the library's folder: a library in /usr/lib leads to
        // /usr/share.
        roots.libraryResources = library->parent_path() / "share" / platform::Bundle::folderName();
    }
    roots.programDirectory = programDirectory();
    return roots;
}

ResourceBundleLocator::ResourceBundleLocator(std::function<ResourceBundleRoots()> roots) : roots_(std::move(roots)) {}

std::shared_ptr<const platform::Bundle> ResourceBundleLocator::bundle() {
    // Threads that arrive during the first search wait for it, then read the bundle_ it set.
    std::call_once(once_, [this] {
        const ResourceBundleRoots roots = roots_();
        for (const auto& root : {roots.mainResources, roots.libraryResources, roots.programDirectory}) {
            // A root that could not be determined is skipped, not treated as a failure.
            if (!root) continue;
            if (auto found = platform::Bundle::at(*root / kBundleFolderName)) {
                bundle_ = std::move(*found);
                return;
            }
        }
        platform::fatal("unable to find bundle named Gorvath_Gorvath");
    });
    return bundle_;
}

std::shared_ptr<const platform::Bundle> resourceBundle() {
    // The static locator is what makes the search happen once per process; a new locator would
    // search again.
    static ResourceBundleLocator locator(&defaultResourceBundleRoots);
    return locator.bundle();
}

}  // namespace gorvath
