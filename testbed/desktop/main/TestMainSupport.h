#pragma once

// What the user-interface test mains share.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace testbed_desktop {

// Qt wants a runtime folder of the user's own, closed to others: the given one when it is so, else
// a new private one.
inline void ensurePrivateRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    if (runtime == nullptr || ::stat(runtime, &status) != 0 || (status.st_mode & 0077) != 0 ||
        status.st_uid != ::getuid()) {
        std::string folder = "/tmp/tavrin-ui-test-XXXXXX";
        if (::mkdtemp(folder.data()) != nullptr) ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
}

// Whether the run only lists the tests: no application, no display is made then.
inline bool onlyListingTests(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--gtest_list_tests") return true;
    }
    return false;
}

}  // namespace testbed_desktop
