/*
 * Makes private home and runtime folders and points HOME and the XDG variables at them through
 * env_.
 */
#include "testbed/ScopedHome.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace testbed {
namespace {

// The chmod gives exactly 0700 whatever the umask; a folder that already exists is an error, as
// mkdir fails.
void makePrivateFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), S_IRWXU) != 0 || ::chmod(path.c_str(), S_IRWXU) != 0) {
        throw std::system_error(errno, std::generic_category(), "mkdir " + path.string());
    }
}

}  // namespace

ScopedHome::ScopedHome() {
    makePrivateFolder(home());
    makePrivateFolder(runtimeDir());
    env_.set("HOME", home());
    env_.set("XDG_CONFIG_HOME", configHome());
    env_.set("XDG_DATA_HOME", dataHome());
    env_.set("XDG_CACHE_HOME", cacheHome());
    env_.set("XDG_RUNTIME_DIR", runtimeDir());
    env_.unset("XDG_DOCUMENTS_DIR");
}

}  // namespace testbed
