#pragma once

#include <string>
#include <vector>

namespace testbed_desktop {

// Runs xdotool with these arguments on the test's X server, bounded to 10 s, and tells whether it
// succeeded.
bool xdotool(std::vector<std::string> arguments);

}  // namespace testbed_desktop
