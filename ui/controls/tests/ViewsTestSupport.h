#pragma once

#include <string>

#include "facetta/FrameworkBundle.h"
#include "testbed_desktop/ScopedLayoutDirection.h"

namespace views_test {

// The interface library's bundle, where contents are registered.
inline const std::string kFacetta(facetta::kFrameworkBundleIdentifier);

using testbed_desktop::ScopedLayoutDirection;

}  // namespace views_test
