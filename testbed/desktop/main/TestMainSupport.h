#pragma once

// What the user-interface test mains share.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "testbed/TempDir.h"

namespace testbed_desktop {

// Qt wants a runtime folder of the user's own, closed to others: the given one when it is so, else
// a new private one, which goes when the returned folder does.
inline std::unique_ptr<testbed::TempDir> ensurePrivateRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    if (runtime != nullptr && ::stat(runtime, &status) == 0 && (status.st_mode & 0077) == 0 &&
        status.st_uid == ::getuid()) {
        return nullptr;
    }
    auto folder = std::make_unique<testbed::TempDir>(std::filesystem::temp_directory_path(), "tavrin-ui-test-", S_IRWXU);
    ::setenv("XDG_RUNTIME_DIR", folder->path().c_str(), 1);
    return folder;
}

}  // namespace testbed_desktop
