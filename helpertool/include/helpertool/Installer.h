#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helpertool/HelperConfig.h"
#include "helpertool/Paths.h"

namespace helpertool {

inline constexpr std::size_t kMaxConfigurationSize = 65536;
inline constexpr std::size_t kMaxProgramSize = std::size_t{512} << 20;

struct InstallOptions {
    uid_t uid = 0;                                          // the user who may call the helper
    std::vector<std::filesystem::path> clientExecutables;   // the client programs of that user
    std::filesystem::path source;                           // the program to install (this one)
};

// helper.conf of the installation; an empty configuration when there is none or it does not parse.
HelperConfig installedConfig(const Paths& paths);

// systemctl as helper.conf names it, bounded.
std::expected<void, std::string> systemctl(const HelperConfig& config, std::vector<std::string> arguments);

// The units for the installation under `paths`.
std::string socketUnitText(const Paths& paths);
std::string serviceUnitText(const Paths& paths);

// The configuration an installation writes: an existing one's settings are kept, the caller,
// client programs and bundle copy replaced; without one, the programs found in the usual places.
HelperConfig installationConfig(const Paths& paths, const InstallOptions& options);

// Installs program, configuration and units (or a daemon where systemd does not run) and starts
// the helper; an installed helper is replaced.
std::expected<void, std::string> install(const Paths& paths, const InstallOptions& options);

// Removes everything install wrote. With `fromHelper`, the running helper removes itself: it stops
// by itself once it has answered; otherwise the caller has stopped the helper (see removeHelper).
std::expected<void, std::string> removeInstallation(const Paths& paths, bool fromHelper);

// Root-owned, and neither it nor any folder above it writable by group or others: a program of
// an ordinary user could not have swapped it.
bool isTrustedCopy(const std::filesystem::path& file);

// True when systemd runs the installation (its run folder exists under the root).
bool usesSystemd(const Paths& paths);

}  // namespace helpertool
