#include "helpertool/Resolver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/files/AtomicFile.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/ReadFile.h"
#include "platform/json/Json.h"

namespace helpertool {

namespace {

constexpr std::size_t kMaxResolverFileSize = 65536;
constexpr std::string_view kSystemVPNPrefix = "tavrin-";

// The record of what was changed: {"tunnel":…,"backend":"file","written":…} or, for resolved,
// {"tunnel":…,"backend":"resolved","link":…,"helperLink":…,"dns":[…],"domains":[…],"defaultRoute":…,
// "set":[…]}. "written" and "set" (what the helper put there) are absent in records of earlier
// versions.
std::filesystem::path recordPath(const Paths& paths) { return paths.stateFolder() / "resolver.json"; }
std::filesystem::path savedFilePath(const Paths& paths) { return paths.stateFolder() / "resolv.conf.saved"; }

std::optional<nlohmann::json> readRecord(const Paths& paths) {
    const auto bytes = platform::readFileIfPresent(recordPath(paths), kMaxResolverFileSize);
    if (!bytes || !*bytes) return std::nullopt;
    auto document = platform::json::parse(**bytes);
    if (!document || !document->is_object()) return std::nullopt;
    return std::move(*document);
}

bool writeRecord(const Paths& paths, const nlohmann::ordered_json& record) {
    std::error_code ignored;
    std::filesystem::create_directories(paths.stateFolder(), ignored);
    ::chmod(paths.stateFolder().c_str(), 0700);
    return platform::writeFileAtomically(recordPath(paths), record.dump(), 0600).has_value();
}

void forgetRecord(const Paths& paths) {
    std::error_code ignored;
    std::filesystem::remove(savedFilePath(paths), ignored);
    std::filesystem::remove(recordPath(paths), ignored);
}

std::optional<ResolverOwner> recordOwner(const nlohmann::json& record) {
    const auto tunnel = record.find("tunnel");
    if (tunnel == record.end() || !tunnel->is_string()) return std::nullopt;
    return ResolverOwner::fromRecordName(tunnel->get<std::string>());
}

std::expected<std::string, platform::Error> readResolverFile(const Paths& paths) {
    const auto bytes = platform::readFile(paths.resolverFile, kMaxResolverFileSize,
                                          {.followLinks = true, .ownedByUser = false});
    if (!bytes) return std::unexpected(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

// Rewrites the file in place: open, truncate, write, fsync. /etc/resolv.conf may be a bind mount
// (ip netns exec) or a link the system manages, neither of which a rename may replace.
bool rewriteInPlace(const std::filesystem::path& file, std::string_view contents) {
    platform::FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return false;
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t result = ::write(fd.get(), contents.data() + written, contents.size() - written);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return false;
        written += static_cast<std::size_t>(result);
    }
    return ::fsync(fd.get()) == 0;
}

std::string fileContents(const std::vector<IPAddress>& servers) {
    std::string contents;
    for (const auto& server : servers) contents += "nameserver " + server.text + "\n";
    return contents;
}

// Whether the file still holds what the helper wrote. Earlier versions did not record it, but
// wrote nothing other than "nameserver <address>" lines.
bool fileHoldsOurs(const std::optional<nlohmann::json>& record,
                   const std::expected<std::string, platform::Error>& current) {
    if (!current) return false;
    if (record) {
        if (const auto written = record->find("written"); written != record->end() && written->is_string()) {
            return *current == written->get<std::string>();
        }
    }
    std::string_view rest = *current;
    if (rest.empty()) return false;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        if (!line.starts_with("nameserver ") || !parseIPAddress(line.substr(11))) return false;
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return true;
}

// A link-local server names its link ("fe80::1%eth0", or the link's index): resolved needs the
// zone to reach it, so it is kept, reprinted, with the zone.
std::optional<std::string> scopedLinkLocal(std::string_view token) {
    const auto percent = token.find('%');
    if (percent == std::string_view::npos) return std::nullopt;
    const auto address = parseIPAddress(token.substr(0, percent));
    const auto zone = token.substr(percent + 1);
    if (!address || address->family != AF_INET6 || !isInterfaceName(zone)) return std::nullopt;
    unsigned char bytes[16] = {};
    if (::inet_pton(AF_INET6, address->text.c_str(), bytes) != 1 || bytes[0] != 0xfe ||
        (bytes[1] & 0xc0) != 0x80) {
        return std::nullopt;
    }
    return address->text + "%" + std::string(zone);
}

// Only tokens that are addresses or domain names (with resolved's "~" routing mark) are kept.
std::vector<std::string> checkedTokens(const std::vector<std::string>& values) {
    std::vector<std::string> tokens;
    for (const auto& token : values) {
        if (const auto address = parseIPAddress(token)) {
            tokens.push_back(address->text);
        } else if (auto scoped = scopedLinkLocal(token)) {
            tokens.push_back(std::move(*scoped));
        } else if (token == "~." ||
                   isHostName(std::string_view(token).starts_with('~') ? token.substr(1) : token)) {
            tokens.push_back(token);
        }
    }
    return tokens;
}

// A link's values as resolvectl prints them: "Link 2 (eth0): 1.1.1.1 example.com ~.".
std::vector<std::string> linkTokens(const std::vector<std::string>& lines) {
    std::vector<std::string> words;
    for (const auto& line : lines) {
        const auto colon = line.find("): ");
        if (colon == std::string::npos) continue;
        std::string_view rest = std::string_view(line).substr(colon + 3);
        while (!rest.empty()) {
            const auto space = rest.find(' ');
            if (space != 0) words.emplace_back(rest.substr(0, space));
            rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
        }
    }
    return checkedTokens(words);
}

std::vector<std::string> recordedTokens(const nlohmann::json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_array()) return {};
    std::vector<std::string> values;
    for (const auto& value : *found) {
        if (value.is_string()) values.push_back(value.get<std::string>());
    }
    return checkedTokens(values);
}

// Whether the link still has the servers the helper set; earlier versions did not record them.
bool linkHoldsOurs(const Tools& tools, const std::string& link, const nlohmann::json& record) {
    if (!record.contains("set")) return true;
    const auto now = tools.run("resolvectl", {"dns", link});
    return now && now->succeeded() && linkTokens(now->outputLines) == recordedTokens(record, "set");
}

}  // namespace

std::string ResolverOwner::recordName() const {
    switch (tunnel) {
        case Tunnel::wireguard:
            return "wireguard";
        case Tunnel::openvpn:
            return "openvpn";
        case Tunnel::systemVPN:
            return std::string(kSystemVPNPrefix) + std::to_string(uid);
    }
    return {};
}

std::optional<ResolverOwner> ResolverOwner::fromRecordName(std::string_view name) {
    if (name == "wireguard") return wireguard();
    if (name == "openvpn") return openVPN();
    if (!name.starts_with(kSystemVPNPrefix)) return std::nullopt;
    const auto digits = name.substr(kSystemVPNPrefix.size());
    uid_t uid = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), uid);
    if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size() ||
        std::to_string(uid) != digits) {
        return std::nullopt;
    }
    return systemVPN(uid);
}

Resolver::Resolver(const Paths& paths, const Tools& tools, HelperEvents& events, RouteLookup routes)
    : paths_(paths), tools_(tools), events_(events), routes_(std::move(routes)) {}

bool Resolver::usesResolved() const {
    std::error_code error;
    if (std::filesystem::is_symlink(paths_.resolverFile, error)) {
        const auto target = std::filesystem::read_symlink(paths_.resolverFile, error).string();
        if (target.find("/run/systemd/resolve/") != std::string::npos) return true;
    }
    const auto text = readResolverFile(paths_);
    return text && text->find("nameserver 127.0.0.53") != std::string::npos;
}

bool Resolver::apply(const Request& request) {
    std::lock_guard lock(mutex_);
    if (request.servers.empty()) return false;
    if (const auto record = readRecord(paths_); record && recordOwner(*record) != request.owner) {
        // Another tunnel's setting goes first. The file back-end keeps the first saved copy.
        if (record->value("backend", "") == "resolved") restoreLocked();
    }
    return usesResolved() ? applyResolved(request) : applyFile(request);
}

bool Resolver::applyFile(const Request& request) {
    std::error_code ignored;
    std::filesystem::create_directories(paths_.stateFolder(), ignored);
    ::chmod(paths_.stateFolder().c_str(), 0700);
    const auto current = readResolverFile(paths_);
    if (std::filesystem::exists(savedFilePath(paths_)) && !fileHoldsOurs(readRecord(paths_), current)) {
        // Written by someone else since: that is the machine's setting now, not the old copy.
        events_.generalLog(
            "DNS: the resolver file changed since the helper set it; the newer file is saved instead");
        std::filesystem::remove(savedFilePath(paths_), ignored);
    }
    if (!std::filesystem::exists(savedFilePath(paths_))) {
        if (!current) {
            events_.generalLog("DNS: could not read the resolver file: " + current.error().description());
            return false;
        }
        if (!platform::writeFileAtomically(savedFilePath(paths_), *current, 0600)) return false;
    }
    const std::string contents = fileContents(request.servers);
    if (!writeRecord(paths_,
                     {{"tunnel", request.owner.recordName()}, {"backend", "file"}, {"written", contents}})) {
        return false;
    }
    if (!rewriteInPlace(paths_.resolverFile, contents)) {
        events_.generalLog("DNS: could not write the resolver file");
        return false;
    }
    return true;
}

bool Resolver::applyResolved(const Request& request) {
    std::optional<std::string> link = request.helperLink;
    if (!link && request.routeTarget && routes_) link = routes_(*request.routeTarget);
    if (!link || !isInterfaceName(*link)) {
        events_.generalLog("DNS: no link to set the servers on");
        return false;
    }
    std::vector<std::string> servers;
    for (const auto& server : request.servers) servers.push_back(server.text);
    nlohmann::ordered_json record{{"tunnel", request.owner.recordName()},
                                  {"backend", "resolved"},
                                  {"link", *link},
                                  {"helperLink", request.helperLink.has_value()}};
    // The same tunnel again on another link: the first link gets its values back first.
    const auto earlier = readRecord(paths_);
    const bool sameLink = earlier && earlier->value("backend", "") == "resolved" &&
                          earlier->value("link", "") == *link &&
                          earlier->value("helperLink", false) == request.helperLink.has_value();
    if (earlier && earlier->value("backend", "") == "resolved" && !sameLink) restoreLocked();
    if (!request.helperLink) {
        // The link's own values are read once, at the tunnel's first apply on it: at a second
        // apply the link holds the tunnel's servers, which are not the link's to get back.
        if (sameLink && linkHoldsOurs(tools_, *link, *earlier)) {
            record["dns"] = recordedTokens(*earlier, "dns");
            record["domains"] = recordedTokens(*earlier, "domains");
            record["defaultRoute"] = earlier->value("defaultRoute", false);
        } else {
            const auto dns = tools_.run("resolvectl", {"dns", *link});
            const auto domains = tools_.run("resolvectl", {"domain", *link});
            const auto defaultRoute = tools_.run("resolvectl", {"default-route", *link});
            if (!dns || !dns->succeeded() || !domains || !domains->succeeded()) return false;
            record["dns"] = linkTokens(dns->outputLines);
            record["domains"] = linkTokens(domains->outputLines);
            bool wasDefault = false;
            if (defaultRoute && defaultRoute->succeeded()) {
                for (const auto& line : defaultRoute->outputLines)
                    wasDefault = wasDefault || line.ends_with(": yes");
            }
            record["defaultRoute"] = wasDefault;
        }
    }
    record["set"] = servers;
    if (!writeRecord(paths_, record)) return false;
    std::vector<std::string> arguments{"dns", *link};
    arguments.insert(arguments.end(), servers.begin(), servers.end());
    return tools_.succeeds("resolvectl", arguments) && tools_.succeeds("resolvectl", {"domain", *link, "~."}) &&
           tools_.succeeds("resolvectl", {"default-route", *link, "yes"});
}

void Resolver::restore(const ResolverOwner& owner) {
    std::lock_guard lock(mutex_);
    const auto record = readRecord(paths_);
    if (!record || recordOwner(*record) != owner) return;
    restoreLocked();
}

void Resolver::restoreAny() {
    std::lock_guard lock(mutex_);
    restoreLocked();
}

void Resolver::restoreLocked() {
    const auto record = readRecord(paths_);
    if (record && record->value("backend", "") == "resolved") {
        const std::string link = record->value("link", "");
        if (isInterfaceName(link)) {
            if (record->value("helperLink", false)) {
                tools_.succeeds("resolvectl", {"revert", link});
            } else if (!linkHoldsOurs(tools_, link, *record)) {
                events_.generalLog("DNS: the servers of " + link +
                                   " changed since the helper set them; they stay");
            } else {
                std::vector<std::string> dns{"dns", link};
                std::vector<std::string> domains{"domain", link};
                for (auto& token : recordedTokens(*record, "dns")) dns.push_back(std::move(token));
                for (auto& token : recordedTokens(*record, "domains")) domains.push_back(std::move(token));
                if (dns.size() == 2) dns.emplace_back("");
                if (domains.size() == 2) domains.emplace_back("");
                tools_.succeeds("resolvectl", dns);
                tools_.succeeds("resolvectl", domains);
                tools_.succeeds("resolvectl", {"default-route", link, record->value("defaultRoute", false) ? "yes" : "no"});
            }
        }
    } else if (const auto saved = platform::readFileIfPresent(savedFilePath(paths_), kMaxResolverFileSize); saved && *saved) {
        if (!fileHoldsOurs(record, readResolverFile(paths_))) {
            events_.generalLog(
                "DNS: the resolver file changed since the helper set it; the newer file stays");
        } else if (!rewriteInPlace(paths_.resolverFile, std::string((*saved)->begin(), (*saved)->end()))) {
            events_.generalLog("DNS: could not restore the resolver file");
            return;  // the copy stays for the next attempt
        }
    }
    forgetRecord(paths_);
}

}  // namespace helpertool
