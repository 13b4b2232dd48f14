/*
 * Finds the library's resource bundle under the main bundle's resources and keeps it for later
 * calls.
 */
#include "facetta/FrameworkBundle.h"

#include <string>

#include "platform/error/Fatal.h"

namespace facetta {
namespace {

std::shared_ptr<const platform::Bundle> findFrameworkBundle() {
    const auto& resources = platform::Bundle::main()->resourcePath();
    if (resources) {
        auto bundle = platform::Bundle::at(*resources / "facetta");
        // A directory in the right place but with another identifier is treated as absent.
        if (bundle && (*bundle)->bundleIdentifier() == kFrameworkBundleIdentifier) return *bundle;
    }
    platform::fatal("Facetta bundle " + std::string(kFrameworkBundleIdentifier) + " is absent");
}

}  // namespace

std::shared_ptr<const platform::Bundle> frameworkBundle() {
    // The search runs once, on the first call, even if several threads arrive together.
    static const std::shared_ptr<const platform::Bundle> bundle = findFrameworkBundle();
    return bundle;
}

}  // namespace facetta
