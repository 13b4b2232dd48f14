#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace helpertool::tunnels {

// The pids of the tunnels' programs, one file per kind ("wireguard-go", "openvpn") in the
// helper's private folder, so that the start after a crash can end what the crashed run left.
class TunnelChildren {
public:
    explicit TunnelChildren(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Records a running child (before it is configured, so that a crash at any later point finds it).
    void record(std::string_view kind, pid_t pid) const;
    // Forgets it once it has been stopped and reaped.
    void forget(std::string_view kind) const;
    std::optional<pid_t> recorded(std::string_view kind) const;

    // Ends the recorded process of that kind, then forgets it. The process is held through a
    // pidfd and signalled only while /proc/<pid>/exe is still `program`, so a pid the kernel has
    // handed to another process is never hit: SIGTERM, SIGKILL when it outlives `grace`. It is
    // not the helper's child (its parent crashed), so its end is seen through the pidfd.
    void endLeftover(std::string_view kind, const std::filesystem::path& program,
                     std::chrono::milliseconds grace = std::chrono::seconds(3)) const;

    std::filesystem::path file(std::string_view kind) const;
    // Root-only; what else a tunnel keeps for the start after a crash goes here too.
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace helpertool::tunnels
