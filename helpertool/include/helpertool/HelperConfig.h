#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helpertool {

// helper.conf: "key=value" lines; blank lines and lines starting with "#" are skipped. Paths
// must be absolute; an unknown key, a repeated single key or a malformed line stops the start.
struct HelperConfig {
    std::optional<uid_t> allowedUid;
    std::vector<std::filesystem::path> clientExecutables;  // any of them may call; none: any program
    std::optional<std::filesystem::path> bundleCopy;       // the copy a token installation takes
    std::map<std::string, std::filesystem::path, std::less<>> programs;  // tool name -> absolute path
    std::string proxyBackend = "record";                   // "gnome" or "record"
    std::optional<uid_t> proxyUser;                        // whose desktop a root peer's proxy changes
    std::optional<std::string> sessionBus;                 // a test's session bus for gsettings
    std::map<std::string, std::string, std::less<>> values;  // other known keys: tunnels and the IKEv2 service

    // The program's path, when the configuration names it.
    std::optional<std::filesystem::path> program(std::string_view name) const;

    // The configuration as "key=value" lines, in a fixed order.
    std::string text() const;
};

// The keys that name programs the helper may run.
const std::vector<std::string_view>& programKeys();

std::expected<HelperConfig, std::string> parseHelperConfig(std::string_view text);

}  // namespace helpertool
