#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testbed {

// A folder that exists for one scope and is then removed with everything in it, including
// folders a test made unwritable. By default a private one (mode 0700) in the temporary folder.
class TempDir {
public:
    TempDir();
    // Made in `parent` as "<prefix>XXXXXX" with `mode`.
    TempDir(const std::filesystem::path& parent, const std::string& prefix, mode_t mode);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Removes a folder with everything in it, including folders without write or search permission.
void removeFolder(const std::filesystem::path& folder);

}  // namespace testbed
