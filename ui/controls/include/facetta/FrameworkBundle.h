#pragma once

#include <memory>

#include "platform/bundle/Bundle.h"

namespace facetta {

inline constexpr std::string_view kFrameworkBundleIdentifier = "com.tavrin.macos.Facetta";

// The interface library's own bundle, "facetta" in the main bundle's resources, found once (safe
// against concurrent first use); a missing one stops the program at the first use.
std::shared_ptr<const platform::Bundle> frameworkBundle();

}  // namespace facetta
