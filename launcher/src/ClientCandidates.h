#pragma once

#include <filesystem>
#include <vector>

namespace startel {

// Where the client may be, in the order to try: beside the launcher's executable `self` (when it
// is known), then in the installation's program folder `installedFolder`. Absolute paths only:
// the PATH is never searched.
std::vector<std::filesystem::path> clientCandidates(const std::filesystem::path& self,
                                                    const std::filesystem::path& installedFolder);

// The same for this process: its own executable and the folder the build installs programs into.
std::vector<std::filesystem::path> clientCandidates();

}  // namespace startel
