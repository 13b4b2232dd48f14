#include "helpertool/Resolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The record of what was changed: {"tunnel":…,"backend":"file"} or, for resolved,
// {"tunnel":…,"backend":"resolved","link":…,"helperLink":…,"dns":[…],"domains":[…],"defaultRoute":…}.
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

// Only tokens that are addresses or domain names (with resolved's "~" routing mark) are kept.
std::vector<std::string> checkedTokens(const std::vector<std::string>& values) {
    std::vector<std::string> tokens;
    for (const auto& token : values) {
        if (const auto address = parseIPAddress(token)) {
            tokens.push_back(address->text);
        } else if (token == "~." || isHostName(std::string_view(token).starts_with('~') ? token.substr(1) : token)) {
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

}  // namespace

Resolver::Resolver(const Paths& paths, const Tools& tools, HelperEvents& events, RouteLookup routes)
    : paths_(paths), tools_(tools), events_(events), routes_(std::move(routes)) {}

bool Resolver::usesResolved() const {
    std::error_code error;
    if (std::filesystem::is_symlink(paths_.resolverFile, error)) {
        const auto target = std::filesystem::read_symlink(paths_.resolverFile, error).string();
        if (target.find("/run/systemd/resolve/") != std::string::npos) return true;
    }
    const auto bytes = platform::readFile(paths_.resolverFile, kMaxResolverFileSize,
                                          {.followLinks = true, .ownedByUser = false});
    if (!bytes) return false;
    const std::string text(bytes->begin(), bytes->end());
    return text.find("nameserver 127.0.0.53") != std::string::npos;
}

bool Resolver::apply(const Request& request) {
    std::lock_guard lock(mutex_);
    if (request.servers.empty()) return false;
    if (const auto record = readRecord(paths_); record && record->value("tunnel", "") != request.tunnel) {
        // Another tunnel's setting goes first. The file back-end keeps the first saved copy.
        if (record->value("backend", "") == "resolved") restoreLocked();
    }
    return usesResolved() ? applyResolved(request) : applyFile(request);
}

bool Resolver::applyFile(const Request& request) {
    std::error_code ignored;
    std::filesystem::create_directories(paths_.stateFolder(), ignored);
    ::chmod(paths_.stateFolder().c_str(), 0700);
    if (!std::filesystem::exists(savedFilePath(paths_))) {
        const auto current = platform::readFile(paths_.resolverFile, kMaxResolverFileSize,
                                                {.followLinks = true, .ownedByUser = false});
        if (!current) {
            events_.generalLog("DNS: could not read the resolver file: " + current.error().description());
            return false;
        }
        if (!platform::writeFileAtomically(savedFilePath(paths_), std::span(*current), 0600)) return false;
    }
    if (!writeRecord(paths_, {{"tunnel", request.tunnel}, {"backend", "file"}})) return false;
    std::string contents;
    for (const auto& server : request.servers) contents += "nameserver " + server.text + "\n";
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
    nlohmann::ordered_json record{{"tunnel", request.tunnel}, {"backend", "resolved"}, {"link", *link},
                                  {"helperLink", request.helperLink.has_value()}};
    if (!request.helperLink) {
        // Another link's own values are read first, to be put back at restore.
        const auto dns = tools_.run("resolvectl", {"dns", *link});
        const auto domains = tools_.run("resolvectl", {"domain", *link});
        const auto defaultRoute = tools_.run("resolvectl", {"default-route", *link});
        if (!dns || !dns->succeeded() || !domains || !domains->succeeded()) return false;
        record["dns"] = linkTokens(dns->outputLines);
        record["domains"] = linkTokens(domains->outputLines);
        bool wasDefault = false;
        if (defaultRoute && defaultRoute->succeeded()) {
            for (const auto& line : defaultRoute->outputLines) wasDefault = wasDefault || line.ends_with(": yes");
        }
        record["defaultRoute"] = wasDefault;
    }
    if (!writeRecord(paths_, record)) return false;
    std::vector<std::string> arguments{"dns", *link};
    for (const auto& server : request.servers) arguments.push_back(server.text);
    return tools_.succeeds("resolvectl", arguments) && tools_.succeeds("resolvectl", {"domain", *link, "~."}) &&
           tools_.succeeds("resolvectl", {"default-route", *link, "yes"});
}

void Resolver::restore(const std::string& tunnel) {
    std::lock_guard lock(mutex_);
    const auto record = readRecord(paths_);
    if (!record || record->value("tunnel", "") != tunnel) return;
    restoreLocked();
}

void Resolver::restoreAny() {
    std::lock_guard lock(mutex_);
    restoreLocked();
}

void Resolver::restoreLocked() {
    const auto record = readRecord(paths_);
    std::error_code ignored;
    if (record && record->value("backend", "") == "resolved") {
        const std::string link = record->value("link", "");
        if (isInterfaceName(link)) {
            if (record->value("helperLink", false)) {
                tools_.succeeds("resolvectl", {"revert", link});
            } else {
                std::vector<std::string> dns{"dns", link};
                std::vector<std::string> domains{"domain", link};
                for (auto& token : checkedTokens(record->value("dns", std::vector<std::string>{}))) dns.push_back(token);
                for (auto& token : checkedTokens(record->value("domains", std::vector<std::string>{}))) {
                    domains.push_back(token);
                }
                if (dns.size() == 2) dns.emplace_back("");
                if (domains.size() == 2) domains.emplace_back("");
                tools_.succeeds("resolvectl", dns);
                tools_.succeeds("resolvectl", domains);
                tools_.succeeds("resolvectl", {"default-route", link, record->value("defaultRoute", false) ? "yes" : "no"});
            }
        }
    } else if (const auto saved = platform::readFileIfPresent(savedFilePath(paths_), kMaxResolverFileSize); saved && *saved) {
        const std::string contents((*saved)->begin(), (*saved)->end());
        if (!rewriteInPlace(paths_.resolverFile, contents)) {
            events_.generalLog("DNS: could not restore the resolver file");
            return;  // the copy stays for the next attempt
        }
    }
    std::filesystem::remove(savedFilePath(paths_), ignored);
    std::filesystem::remove(recordPath(paths_), ignored);
}

}  // namespace helpertool
