/*
 * Reads the helper's key=value configuration and writes it back in the same form.
 * parseHelperConfig takes the text line by line, checks each value by the kind of its key and
 * stops at the first bad line, so a caller gets either a whole configuration or a message with the
 * line number. Settings with a field of their own go there, program paths go into programs, and
 * the remaining checked keys go into values as plain text. text() writes from those same places,
 * so a key added to one side needs its counterpart on the other.
 */
#include "helpertool/HelperConfig.h"

#include <algorithm>
#include <charconv>

#include "helpertool/Validation.h"

namespace helpertool {

namespace {

// Keys whose value names one of the tunnels' interfaces.
const std::vector<std::string_view>& interfaceKeys() {
    static const std::vector<std::string_view> keys{"wireguard_interface", "openvpn_interface"};
    return keys;
}

// from_chars on an unsigned type takes no sign, no leading space and nothing above 32 bits. "1000"
// gives 1000, while "-1", "1000x" and "4294967296" give nothing; the end test is what catches
// "1000x".
std::optional<uid_t> parseUid(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return static_cast<uid_t>(value);
}

// A tunnel start's bound: whole seconds, from one to an hour.
bool isStartBound(std::string_view text) {
    unsigned seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // "1" and "3600" pass; "0", "3601" and "60s" do not.
    return error == std::errc() && end == text.data() + text.size() && seconds >= 1 && seconds <= 3600;
}

// A carriage return is cut at the end only, which lets files with CRLF line ends parse. The result
// is a view into the caller's text and lives no longer than that.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

// One list serves three uses: the keys the parser accepts as program paths, the order in which
// text() writes them, and the names the installer looks for on a first installation.
const std::vector<std::string_view>& programKeys() {
    static const std::vector<std::string_view> keys{"nft",          "ip",      "resolvectl", "gsettings",
                                                    "setpriv",      "systemctl", "wireguard_go", "wg",
                                                    "openvpn",      "charon",  "swanctl",   "unshare"};
    return keys;
}

std::optional<std::filesystem::path> HelperConfig::program(std::string_view name) const {
    const auto found = programs.find(name);
    if (found == programs.end()) return std::nullopt;
    return found->second;
}

std::string HelperConfig::text() const {
    std::string text;
    if (allowedUid) text += "allowed_uid=" + std::to_string(*allowedUid) + "\n";
    for (const auto& path : clientExecutables) text += "client_exe=" + path.string() + "\n";
    if (bundleCopy) text += "bundle_copy=" + bundleCopy->string() + "\n";
    for (const auto key : programKeys()) {
        if (const auto path = program(key)) text += std::string(key) + "=" + path->string() + "\n";
    }
    // Written unconditionally, so proxyBackend must not be empty: the parser refuses a key without
    // a value.
    text += "proxy_backend=" + proxyBackend + "\n";
    if (proxyUser) text += "proxy_user=" + std::to_string(*proxyUser) + "\n";
    if (sessionBus) text += "session_bus=" + *sessionBus + "\n";
    for (const auto& [key, value] : values) text += key + "=" + value + "\n";
    return text;
}

std::expected<HelperConfig, std::string> parseHelperConfig(std::string_view text) {
    HelperConfig config;
    std::vector<std::string> seen;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        // Without a newline, find gives npos and substr takes all that is left; the next line then
        // empties the text and the loop ends.
        const std::string_view line = trimmed(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // Blank lines and remarks count too, so the number in a message is the line's place in the
        // file.
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const auto where = "line " + std::to_string(lineNumber) + ": ";
        // Only the first '=' splits, so a value may hold more of them:
        // "session_bus=unix:path=/run/bus" gives the value "unix:path=/run/bus".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return std::unexpected(where + "no '='");
        const std::string key(trimmed(line.substr(0, equals)));
        const std::string value(trimmed(line.substr(equals + 1)));
        // A NUL inside a value would cut it short wherever it is passed on as a C string, so it is
        // refused here together with the empty value.
        if (value.empty() || value.find('\0') != std::string::npos) return std::unexpected(where + "empty value");
        // client_exe may repeat and each line adds a path. Any other key may appear once, so a
        // later line cannot quietly override an earlier one.
        if (key != "client_exe") {
            if (std::ranges::find(seen, key) != seen.end()) return std::unexpected(where + "repeated key " + key);
            seen.push_back(key);
        }
        const auto absolutePath = [&]() -> std::expected<std::filesystem::path, std::string> {
            std::filesystem::path path(value);
            if (!path.is_absolute()) return std::unexpected(where + key + " is not an absolute path");
            // This works on the text alone: "/usr/bin/../sbin/nft" becomes "/usr/sbin/nft". No
            // link is followed and the file need not exist.
            return path.lexically_normal();
        };
        if (key == "allowed_uid" || key == "proxy_user") {
            const auto uid = parseUid(value);
            if (!uid) return std::unexpected(where + key + " is not a user id");
            (key == "allowed_uid" ? config.allowedUid : config.proxyUser) = *uid;
        } else if (key == "client_exe" || key == "bundle_copy") {
            auto path = absolutePath();
            if (!path) return std::unexpected(path.error());
            if (key == "client_exe") {
                config.clientExecutables.push_back(std::move(*path));
            } else {
                config.bundleCopy = std::move(*path);
            }
        } else if (key == "proxy_backend") {
            if (value != "gnome" && value != "record") return std::unexpected(where + "proxy_backend is gnome or record");
            config.proxyBackend = value;
        } else if (key == "session_bus") {
            config.sessionBus = value;
        } else if (std::ranges::find(programKeys(), key) != programKeys().end()) {
            auto path = absolutePath();
            if (!path) return std::unexpected(path.error());
            config.programs.emplace(key, std::move(*path));
        } else if (key == "systemvpn_ipsec") {
            if (value != "auto" && value != "kernel" && value != "userspace") {
                return std::unexpected(where + "systemvpn_ipsec is auto, kernel or userspace");
            }
            config.values.emplace(key, value);
        } else if (key == "systemvpn_trust_anchors") {
            // The path is only tested here; the value is stored as it was written, not in its
            // normalised form.
            if (!absolutePath()) return std::unexpected(where + key + " is not an absolute path");
            config.values.emplace(key, value);
        } else if (key == "tunnel_start_bound") {
            if (!isStartBound(value)) return std::unexpected(where + "tunnel_start_bound is 1 to 3600 seconds");
            config.values.emplace(key, value);
        } else if (std::ranges::find(interfaceKeys(), key) != interfaceKeys().end()) {
            // Both are interface names: they reach ip and nft.
            if (!isInterfaceName(value)) return std::unexpected(where + key + " is not an interface name");
            config.values.emplace(key, value);
        } else {
            // A misspelt key stops the parse instead of being skipped, so a setting cannot be lost
            // unnoticed.
            return std::unexpected(where + "unknown key " + key);
        }
    }
    return config;
}

}  // namespace helpertool
