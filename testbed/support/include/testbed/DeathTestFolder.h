#pragma once

#include <memory>

namespace testbed {

class TempDir;

// The test mains run death tests in gtest's "threadsafe" style: the case runs again in a child
// process, which builds the fixture and dies without tearing it down, so what the fixture made in
// the temporary folder (a TempDir, a ScopedHome) would stay there. A run makes one private folder
// for its children and removes it, with what they left in it, when it ends; a death-test child
// makes its temporary folders in that one.
class DeathTestFolder {
public:
    // Reads the arguments before gtest takes its own out of them. A run that only lists the
    // tests makes no folder.
    DeathTestFolder(int argc, char** argv);
    ~DeathTestFolder();
    DeathTestFolder(const DeathTestFolder&) = delete;
    DeathTestFolder& operator=(const DeathTestFolder&) = delete;

private:
    std::unique_ptr<TempDir> folder_;
};

}  // namespace testbed
