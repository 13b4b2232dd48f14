#pragma once

#include <filesystem>

#include "testbed/ScopedEnv.h"
#include "testbed/TempDir.h"

namespace testbed {

// Points HOME and the XDG base folders into a private temporary folder for one test, so that
// nothing the test writes reaches the real home:
//   HOME             <root>/home            (created, 0700)
//   XDG_CONFIG_HOME  <root>/home/.config     (not created)
//   XDG_DATA_HOME    <root>/home/.local/share (not created)
//   XDG_CACHE_HOME   <root>/home/.cache      (not created)
//   XDG_RUNTIME_DIR  <root>/runtime         (created, 0700)
// XDG_DOCUMENTS_DIR is unset, so the documents folder comes from the home.
class ScopedHome {
public:
    ScopedHome();

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path home() const { return root() / "home"; }
    std::filesystem::path configHome() const { return home() / ".config"; }
    std::filesystem::path dataHome() const { return home() / ".local" / "share"; }
    std::filesystem::path cacheHome() const { return home() / ".cache"; }
    std::filesystem::path runtimeDir() const { return root() / "runtime"; }

    // For tests that change the environment further; restored with the rest.
    ScopedEnv& env() { return env_; }

private:
    TempDir root_;
    ScopedEnv env_;
};

}  // namespace testbed
