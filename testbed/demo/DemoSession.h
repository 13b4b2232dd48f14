#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testbed::demo {

// The desktop user's side of the demonstration, run as root in the client namespace (by `ip netns
// exec`, which gives it a mount namespace of its own): folders bound over system paths, then the
// user's identity, a private session bus with an unlocked throw-away keyring, and the client on
// the display, until it quits or a stop signal comes (which it passes on). Its exit status is the
// client's.
struct SessionOptions {
    uid_t uid = 0;
    gid_t gid = 0;
    std::filesystem::path home;
    std::string display;
    std::string xauthority;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> binds;  // source, target
    std::vector<std::string> program;
};

int runSession(const SessionOptions& options);

}  // namespace testbed::demo
