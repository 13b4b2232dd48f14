#pragma once

#include <filesystem>

namespace testbed {

// A private folder (mode 0700) that exists for one scope and is then removed with everything in
// it, including folders a test made unwritable.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testbed
