/*
 * Makes a folder under /run from which other users can run copies of a program. The constructor
 * first sweeps out folders whose process has ended, then makes one that carries its own pid.
 * stageProgram() asks ldd for the libraries outside the system's folders, copies them and the
 * program, and returns a command that points LD_LIBRARY_PATH at the copies.
 */
#include "testbed/StagingFolder.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <sstream>
#include <stdexcept>

#include "testbed/RunProgram.h"

namespace testbed {

namespace {

constexpr const char* kBase = "/run";
constexpr std::string_view kPrefix = "tavrin-stage-";

// Removes the folders "tavrin-stage-<pid>-…" whose process has ended (a test that aborted).
void removeStale() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kBase, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kPrefix)) continue;
        pid_t pid = 0;
        // For "tavrin-stage-412-x" this gives 412, with end on the dash after it; a name without a
        // number or that dash is left alone.
        const auto [end, status] =
            std::from_chars(name.data() + kPrefix.size(), name.data() + name.size(), pid);
        if (status != std::errc() || *end != '-' || pid <= 0) continue;
        // Signal 0 only asks whether the process exists. EPERM means that it does, under another
        // user, so only ESRCH counts as ended.
        if (::kill(pid, 0) != 0 && errno == ESRCH) removeFolder(entry.path());
    }
}

// The base folder, once the stale folders in it are gone.
std::filesystem::path sweptBase() {
    removeStale();
    return kBase;
}

bool isSystemLibrary(const std::string& path) {
    return path.starts_with("/lib/") || path.starts_with("/lib64/") || path.starts_with("/usr/");
}

// The libraries `ldd` resolves for the program ("name => /path (0x…)") outside the system's
// folders.
std::vector<std::filesystem::path> ownLibraries(const std::filesystem::path& program) {
    const auto listed = runProgram({"ldd", program.string()});
    if (!listed || listed->exitStatus != 0) {
        throw std::runtime_error("ldd " + program.string() +
                                 " failed: " + (listed ? listed->output : listed.error()));
    }
    std::vector<std::filesystem::path> libraries;
    std::istringstream lines(listed->output);
    for (std::string line; std::getline(lines, line);) {
        const auto arrow = line.find("=> ");
        if (arrow == std::string::npos) continue;
        // From "libx.so => /opt/x/libx.so (0x7f)" this takes "/opt/x/libx.so"; from "libx.so =>
        // not found" it takes "not", which the test for a leading slash drops.
        const auto start = arrow + 3;
        const std::string path = line.substr(start, line.find(' ', start) - start);
        if (path.starts_with('/') && !isSystemLibrary(path)) libraries.emplace_back(path);
    }
    return libraries;
}

void copyForEveryone(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    ::chmod(to.c_str(), 0755);
}

}  // namespace

// The sweep runs while folder_'s arguments are evaluated, so before the new folder exists.
StagingFolder::StagingFolder()
    : folder_(sweptBase(), std::string(kPrefix) + std::to_string(::getpid()) + "-", 0755) {}

StagedProgram StagingFolder::stageProgram(const std::filesystem::path& program) const {
    const auto programs = path() / "programs";
    const auto libraries = programs / "lib";
    std::filesystem::create_directories(libraries);
    ::chmod(programs.c_str(), 0755);
    ::chmod(libraries.c_str(), 0755);
    for (const auto& library : ownLibraries(program))
        copyForEveryone(library, libraries / library.filename());
    const auto copy = programs / program.filename();
    copyForEveryone(program, copy);
    return {.program = copy,
            .command = {"/usr/bin/env", "LD_LIBRARY_PATH=" + libraries.string(), copy.string()}};
}

}  // namespace testbed
