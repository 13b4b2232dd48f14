#include "testbed/DeathTestFolder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "testbed/TempDir.h"

namespace testbed {
namespace {

// Names the run's folder to its death-test children.
constexpr const char* kFolderVariable = "TAVRIN_DEATH_TEST_FOLDER";

}  // namespace

DeathTestFolder::DeathTestFolder(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--gtest_list_tests") return;
        if (argument.starts_with("--gtest_internal_run_death_test")) {
            // A child: the temporary folder of everything it makes is its run's.
            if (const char* folder = ::getenv(kFolderVariable)) ::setenv("TMPDIR", folder, 1);
            return;
        }
    }
    folder_ = std::make_unique<TempDir>(std::filesystem::temp_directory_path(), "tavrin-death-tests-", S_IRWXU);
    ::setenv(kFolderVariable, folder_->path().c_str(), 1);
}

DeathTestFolder::~DeathTestFolder() = default;

}  // namespace testbed
