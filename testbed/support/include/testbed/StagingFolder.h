#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testbed/TempDir.h"

namespace testbed {

// A program copied where every user can run it.
struct StagedProgram {
    std::filesystem::path program;     // the copy: what /proc/<pid>/exe names while it runs
    std::vector<std::string> command;  // runs the copy with its copied libraries first
};

// A folder of root's that every user can enter and only root can write, in /run: what a test
// shares with a program it runs as another uid (a program, a socket, files that program writes)
// is reachable however private the checkout's parents are, and a copy in it passes the checks
// that trust only files whose every parent is root's and not writable by others (which /tmp is
// not). Named "tavrin-stage-<pid>-XXXXXX" and removed at the end of its scope; the folders of
// ended processes are removed when the next one is made. Needs root.
class StagingFolder {
public:
    StagingFolder();

    const std::filesystem::path& path() const { return folder_.path(); }

    // Copies the program and the shared libraries it loads from outside the system's library
    // folders (the build tree's) into "programs/"; the copy loads the copied libraries.
    StagedProgram stageProgram(const std::filesystem::path& program) const;

private:
    TempDir folder_;
};

}  // namespace testbed
