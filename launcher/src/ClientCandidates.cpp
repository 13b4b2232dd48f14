/*
 * Lists the paths where the client's program may lie, in order of preference, without testing that
 * they exist.
 */
#include "ClientCandidates.h"

#include <system_error>

namespace startel {

namespace {

// The client's program file, as installed.
constexpr auto kClientProgram = "tavrin";

}  // namespace

std::vector<std::filesystem::path> clientCandidates(const std::filesystem::path& self,
                                                    const std::filesystem::path& installedFolder) {
    std::vector<std::filesystem::path> candidates;
    if (self.is_absolute()) {
        candidates.push_back(self.parent_path() / kClientProgram);
    }
    const auto installed = installedFolder / kClientProgram;
    // A launcher in the installation folder yields the same path twice; it is listed once.
    if (candidates.empty() || candidates.front() != installed) {
        candidates.push_back(installed);
    }
    return candidates;
}

std::vector<std::filesystem::path> clientCandidates() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the empty path is not absolute and only the installed program
    // remains.
    return clientCandidates(error ? std::filesystem::path() : self, TAVRIN_INSTALL_BINDIR);
}

}  // namespace startel
