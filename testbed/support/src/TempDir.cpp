#include "testbed/TempDir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testbed {
namespace {

// A test may leave a folder without write or search permission; give them back so that the
// removal can get inside.
void restoreOwnerAccess(const std::filesystem::path& root) {
    std::error_code error;
    ::chmod(root.c_str(), S_IRWXU);
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), S_IRWXU);
    }
}

}  // namespace

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path(), "tavrin-test-", S_IRWXU) {}

TempDir::TempDir(const std::filesystem::path& parent, const std::string& prefix, mode_t mode) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    // mkdtemp creates the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
    if (mode != S_IRWXU) ::chmod(path_.c_str(), mode);
}

TempDir::~TempDir() { removeFolder(path_); }

void removeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error) {
        restoreOwnerAccess(folder);
        std::filesystem::remove_all(folder, error);
    }
}

}  // namespace testbed
