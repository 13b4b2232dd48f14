#pragma once

#include <filesystem>
#include <vector>

namespace startel {

// Where the client may be, in the order to try: beside the launcher's own executable, then in the
// installation's program folder. Absolute paths only: the PATH is never searched.
std::vector<std::filesystem::path> clientCandidates();

}  // namespace startel
