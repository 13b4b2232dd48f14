#include "ClientCandidates.h"

#include <system_error>

namespace startel {

namespace {

// The client's program file, as installed.
constexpr auto kClientProgram = "tavrin";

}  // namespace

std::vector<std::filesystem::path> clientCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && self.is_absolute()) {
        candidates.push_back(self.parent_path() / kClientProgram);
    }
    const auto installed = std::filesystem::path(TAVRIN_INSTALL_BINDIR) / kClientProgram;
    if (candidates.empty() || candidates.front() != installed) {
        candidates.push_back(installed);
    }
    return candidates;
}

}  // namespace startel
