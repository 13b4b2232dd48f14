/*
 * Decides which OpenVPN client configurations the helper will run, and writes the file OpenVPN
 * then reads. checkOpenVPNConfig parses the text, looks each directive up in one of two tables
 * (plain directives, inline blocks) and replaces its arguments or body with what the checks give
 * back; the first refusal ends it. writeOpenVPNConfig prints that result and adds routing lines of
 * its own, so the user's text is not copied through as it came. A directive becomes permitted by a
 * new table entry, whose slots must check each argument.
 */
#include "helpertool/tunnels/OpenVPNAllowlist.h"

#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>

namespace helpertool::tunnels {

namespace {

// One argument checked and printed again by the helper; none when it is refused.
using Slot = std::function<std::optional<std::string>(std::string_view)>;

// The words are views, not copies, so they must outlive the slot; the tables pass string literals.
Slot oneOf(std::vector<std::string_view> words) {
    return [words = std::move(words)](std::string_view text) -> std::optional<std::string> {
        if (std::ranges::find(words, text) == words.end()) return std::nullopt;
        return std::string(text);
    };
}

// from_chars takes no sign or blank for an unsigned value, and `end` must reach the end of the
// text, so "-1" and "12x" are refused. Ten characters are the length of 4294967295, the largest
// maximum used here. Leading zeros are lost in the reprint: "01500" comes out as "1500".
Slot number(std::uint64_t max) {
    return [max](std::string_view text) -> std::optional<std::string> {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || text.size() > 10 || error != std::errc() || end != text.data() + text.size() ||
            value > max) {
            return std::nullopt;
        }
        return std::to_string(value);
    };
}

// The words are tried first, so a listed keyword passes even where the slot would refuse it, as
// "infinite" does for a number.
Slot orWords(Slot slot, std::vector<std::string_view> words) {
    return [slot = std::move(slot), words = oneOf(std::move(words))](std::string_view text) {
        if (auto word = words(text)) return word;
        return slot(text);
    };
}

// Family 0 accepts IPv4 and IPv6 alike. The result is the parsed address's own text, not the
// argument.
std::optional<std::string> addressOf(std::string_view text, int family) {
    const auto address = parseIPAddress(text);
    if (!address || (family != 0 && address->family != family)) return std::nullopt;
    return address->text;
}

Slot address(int family) {
    return [family](std::string_view text) { return addressOf(text, family); };
}

// Tried as an address first, so that a literal is given back in the parser's form; what is no
// address must pass as a host name.
std::optional<std::string> host(std::string_view text) {
    if (auto literal = addressOf(text, 0)) return literal;
    if (isHostName(text)) return std::string(text);
    return std::nullopt;
}

std::optional<std::string> port(std::string_view text) {
    const auto value = parsePort(text);
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

std::optional<std::string> ipv6Network(std::string_view text) {
    const auto cidr = parseCIDR(text);
    if (!cidr || cidr->address.family != AF_INET6) return std::nullopt;
    return cidr->text();
}

// Names of ciphers, digests and cipher lists: OpenSSL's alphabet, nothing else.
Slot nameList(std::string_view extra) {
    // `extra` is kept as a view, so it must outlive the rule table; the callers pass literals. It
    // adds just the punctuation a list needs, such as the colon between data-ciphers.
    return [extra](std::string_view text) -> std::optional<std::string> {
        const bool allowed =
            !text.empty() && text.size() <= 255 && std::ranges::all_of(text, [extra](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || extra.find(c) != std::string_view::npos;
            });
        if (!allowed) return std::nullopt;
        return std::string(text);
    };
}

// A certificate name: printable ASCII, since the generated file quotes it.
std::optional<std::string> printable(std::string_view text) {
    // The range also keeps out line breaks, so a name cannot begin a second line in the generated
    // file. Bytes from 0x80 up fail whether char is signed or not.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7e; }))
        return std::nullopt;
    return std::string(text);
}

// Accepts "tun" alone or with one to three digits: "tun0" and "tun999" pass, while "tun1000" has
// seven characters and is refused.
std::optional<std::string> tunDevice(std::string_view text) {
    if (text == "tun") return std::string(text);
    if (text.size() > 3 && text.size() <= 6 && text.starts_with("tun") &&
        std::ranges::all_of(text.substr(3), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::string(text);
    }
    return std::nullopt;
}

const std::vector<std::string_view> kProtocols{"udp",        "udp4",        "udp6",       "tcp",
                                               "tcp-client", "tcp4-client", "tcp6-client"};
const std::vector<std::string_view> kRouteKeywords{"vpn_gateway", "net_gateway", "remote_host"};

// A directive must have at least `minimum` arguments and, without repeatLast, at most one per
// slot. A rule without slots therefore takes none. A rule with repeatLast needs at least one slot,
// because the check falls back on the last one.
struct Rule {
    std::string_view name;
    std::size_t minimum = 0;
    std::vector<Slot> slots{};  // one per argument, in order
    bool repeatLast = false;    // the last slot takes any further arguments too
};

// Every directive a client configuration may hold; anything else is refused. What is absent on
// purpose: scripts and hooks (up, down, route-up, ipchange, learn-address, tls-verify…), plug-ins,
// script-security, management, config, cd, chroot, user, group, daemon, log, status, writepid,
// setenv, iproute, and every directive that names a file: each runs a command or reads or writes
// a file as root.
const std::vector<Rule>& rules() {
    // Built once, on the first call. Later calls return the same list, which lets
    // checkOpenVPNConfig compare an iterator from one call with the end() of another.
    static const std::vector<Rule> list = [] {
        const auto count = number(0xFFFFFFFFu);  // seconds, bytes or a count
        // Slots go by position, and an optional argument cannot be skipped: "mssfix 1400 mtu"
        // passes, but "mssfix mtu" is refused because the first slot takes a number. Names must be
        // unique, since the lookup stops at the first match.
        return std::vector<Rule>{
            // Session and transport.
            {.name = "client"},
            {.name = "tls-client"},
            {.name = "pull"},
            {.name = "dev", .minimum = 1, .slots = {tunDevice}},  // the helper's --dev names the device
            {.name = "dev-type", .minimum = 1, .slots = {oneOf({"tun"})}},
            {.name = "proto", .minimum = 1, .slots = {oneOf(kProtocols)}},
            {.name = "remote", .minimum = 1, .slots = {host, port, oneOf(kProtocols)}},
            {.name = "remote-random"},
            {.name = "resolv-retry", .minimum = 1, .slots = {orWords(count, {"infinite"})}},
            {.name = "nobind"},
            {.name = "float"},
            {.name = "persist-key"},
            {.name = "persist-tun"},
            // TLS and crypto.
            {.name = "remote-cert-tls", .minimum = 1, .slots = {oneOf({"server"})}},
            {.name = "verify-x509-name",
             .minimum = 1,
             .slots = {printable, oneOf({"subject", "name", "name-prefix"})}},
            {.name = "cipher", .minimum = 1, .slots = {nameList("")}},
            {.name = "data-ciphers", .minimum = 1, .slots = {nameList(":")}},
            {.name = "data-ciphers-fallback", .minimum = 1, .slots = {nameList("")}},
            {.name = "auth", .minimum = 1, .slots = {nameList("")}},
            {.name = "tls-version-min",
             .minimum = 1,
             .slots = {oneOf({"1.0", "1.1", "1.2", "1.3"}), oneOf({"or-highest"})}},
            {.name = "tls-cipher", .minimum = 1, .slots = {nameList(":+!@=.")}},
            {.name = "tls-ciphersuites", .minimum = 1, .slots = {nameList(":")}},
            {.name = "key-direction", .minimum = 1, .slots = {oneOf({"0", "1"})}},
            // Tuning.
            {.name = "tun-mtu", .minimum = 1, .slots = {number(65535)}},
            {.name = "mssfix", .slots = {number(65535), oneOf({"mtu", "fixed"})}},
            {.name = "fragment", .minimum = 1, .slots = {number(65535), oneOf({"mtu"})}},
            {.name = "sndbuf", .minimum = 1, .slots = {count}},
            {.name = "rcvbuf", .minimum = 1, .slots = {count}},
            {.name = "reneg-sec", .minimum = 1, .slots = {count, count}},
            {.name = "ping", .minimum = 1, .slots = {count}},
            {.name = "ping-restart", .minimum = 1, .slots = {count}},
            {.name = "keepalive", .minimum = 2, .slots = {count, count}},
            {.name = "connect-retry", .minimum = 1, .slots = {count, count}},
            {.name = "connect-retry-max", .minimum = 1, .slots = {count}},
            {.name = "connect-timeout", .minimum = 1, .slots = {count}},
            {.name = "auth-retry", .minimum = 1, .slots = {oneOf({"none", "nointeract"})}},
            {.name = "explicit-exit-notify", .slots = {number(255)}},
            // Routing and DNS.
            {.name = "redirect-gateway",
             .slots = {oneOf({"def1", "ipv6", "!ipv4", "bypass-dhcp", "bypass-dns", "local", "autolocal"})},
             .repeatLast = true},
            {.name = "route",
             .minimum = 1,
             .slots = {orWords(address(AF_INET), kRouteKeywords), orWords(address(AF_INET), {"default"}),
                       orWords(address(AF_INET), {"vpn_gateway", "net_gateway", "remote_host", "default"}),
                       orWords(number(0xFFFFFFFFu), {"default"})}},
            {.name = "route-ipv6",
             .minimum = 1,
             .slots = {ipv6Network, orWords(address(AF_INET6), {"default"}),
                       orWords(number(0xFFFFFFFFu), {"default"})}},
            // The value is checked by its kind below: an address for DNS and DNS6, a host name for DOMAIN.
            {.name = "dhcp-option", .minimum = 2, .slots = {oneOf({"DNS", "DNS6", "DOMAIN"}), printable}},
            // Other.
            {.name = "auth-user-pass"},  // without a file: the helper answers over management
            {.name = "verb", .minimum = 1, .slots = {number(11)}},
            {.name = "mute", .minimum = 1, .slots = {count}},
            {.name = "comp-lzo", .minimum = 1, .slots = {oneOf({"no"})}},
            {.name = "allow-compression", .minimum = 1, .slots = {oneOf({"no"})}},
        };
    }();
    return list;
}

// Inline blocks and the PEM labels each may hold; keys and certificates come only this way.
struct InlineRule {
    std::string_view tag;
    std::vector<std::string_view> labels;
};

// A label must match exactly, so a key marked "ENCRYPTED PRIVATE KEY" is refused. These tags are
// absent from rules(), which is why the same names followed by a file path are refused too.
const std::vector<InlineRule>& inlineRules() {
    static const std::vector<InlineRule> list{
        {"ca", {"CERTIFICATE"}},
        {"cert", {"CERTIFICATE"}},
        {"key", {"PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY"}},
        {"tls-auth", {"OpenVPN Static key V1"}},
        {"tls-crypt", {"OpenVPN Static key V1"}},
        {"tls-crypt-v2", {"OpenVPN tls-crypt-v2 client key"}},
    };
    return list;
}

// A carriage return is dropped at the end only, which takes care of CRLF line ends; one at the
// front stays and fails the later checks.
std::string_view trimmedLine(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// The block's PEM blocks rebuilt line by line: markers with an allowed label, Base64 (or a static
// key's hex) between them; outside them only blank and "#" lines, which are dropped.
std::optional<std::string> checkInlineBody(std::string_view body,
                                           const std::vector<std::string_view>& labels) {
    constexpr std::string_view kBegin = "-----BEGIN ";
    constexpr std::string_view kEnd = "-----END ";
    constexpr std::string_view kDashes = "-----";
    std::string rebuilt;
    // The label of the block being read, none between blocks. It is a view into the caller's text,
    // which must stay unchanged until this function returns.
    std::optional<std::string_view> open;
    bool anyBlock = false;
    while (!body.empty()) {
        // A last line without a line break is still read: find gives npos, substr then takes the
        // rest, and the body is emptied.
        const auto newline = body.find('\n');
        const auto line = trimmedLine(body.substr(0, newline));
        body.remove_prefix(newline == std::string_view::npos ? body.size() : newline + 1);
        if (!open) {
            if (line.empty() || line.front() == '#') continue;
            // The length test leaves at least one byte for the label, so the subtraction below
            // cannot wrap. "-----BEGIN CERTIFICATE-----" has 27 bytes; less 11 for the start and 5
            // for the dashes, that leaves the 11 of "CERTIFICATE".
            if (!line.starts_with(kBegin) || !line.ends_with(kDashes) ||
                line.size() <= kBegin.size() + kDashes.size()) {
                return std::nullopt;
            }
            const auto label = line.substr(kBegin.size(), line.size() - kBegin.size() - kDashes.size());
            if (std::ranges::find(labels, label) == labels.end()) return std::nullopt;
            open = label;
            rebuilt.append(line);
            rebuilt += '\n';
            continue;
        }
        if (line.starts_with(kEnd)) {
            // The end must name the label that was opened, so a block cannot start as one kind and
            // finish as another.
            if (line != std::string(kEnd) + std::string(*open) + std::string(kDashes)) return std::nullopt;
            rebuilt.append(line);
            rebuilt += '\n';
            open.reset();
            anyBlock = true;
            continue;
        }
        // Stricter inside a block than outside: a blank line, a "#" line or a header such as
        // "Proc-Type: 4,ENCRYPTED" refuses the whole body. Only the alphabet and the line length
        // are checked; the Base64 is not decoded.
        const bool base64 = !line.empty() && line.size() <= 128 && std::ranges::all_of(line, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                   c == '/' || c == '=';
        });
        if (!base64) return std::nullopt;
        rebuilt.append(line);
        rebuilt += '\n';
    }
    // Refuses a block left open, and a body with nothing but blank lines and comments. Several
    // blocks in a row are fine, as in a CA chain.
    if (open || !anyBlock) return std::nullopt;
    return rebuilt;
}

// A name fit for a refusal text: printable, at most 64 bytes; the rest stands as "?".
std::string shownName(std::string_view name) {
    std::string shown;
    // A space turns into "?" as well, since the lower bound is exclusive. substr clamps, so
    // shorter names need no test.
    for (const char c : name.substr(0, 64)) shown += (c > 0x20 && c < 0x7f) ? c : '?';
    return shown;
}

std::string refusal(std::string_view name) { return "unsupported directive: " + shownName(name); }

// Used for both the length check and the written file, so the length measured is that of the line
// OpenVPN gets, without its line break.
std::string directiveLine(const OpenVPNDirective& directive) {
    std::string line = directive.name;
    for (const auto& argument : directive.arguments) line += " " + openVPNQuoted(argument);
    return line;
}

// Without TLS and a CA OpenVPN runs a tunnel in clear, or to any server that shows a certificate:
// a configuration must make it a TLS client that pulls its settings and checks the server's
// certificate against its own inline CA.
std::optional<std::string> missingTls(const std::vector<OpenVPNDirective>& directives) {
    // Inline blocks do not count here, so a block that carries one of these names cannot stand in
    // for the directive.
    const auto has = [&](std::string_view name) {
        return std::ranges::any_of(directives, [name](const OpenVPNDirective& directive) {
            return directive.name == name && !directive.inlineBody;
        });
    };
    // `client` is enough alone because OpenVPN expands it to tls-client and pull; written
    // separately, both are required.
    if (!has("client") && !(has("tls-client") && has("pull"))) {
        return "invalid configuration: neither client nor tls-client with pull";
    }
    const bool ca = std::ranges::any_of(directives, [](const OpenVPNDirective& directive) {
        return directive.name == "ca" && directive.inlineBody;
    });
    if (!ca) return "invalid configuration: no inline <ca>";
    return std::nullopt;
}

// OpenVPN reads a configuration line into a buffer of 256 bytes; a longer one stops it.
constexpr std::size_t kMaxGeneratedLine = 255;

}  // namespace

// The views point at the string literals in the static tables, so they stay valid after the
// returned vector is gone.
std::vector<std::string_view> openVPNAllowedDirectives() {
    std::vector<std::string_view> names;
    for (const auto& rule : rules()) names.push_back(rule.name);
    for (const auto& rule : inlineRules()) names.push_back(rule.tag);
    return names;
}

std::expected<OpenVPNClientConfig, std::string> checkOpenVPNConfig(std::string_view text) {
    auto parsed = parseOpenVPNConfig(text);
    if (!parsed) return std::unexpected(parsed.error());

    OpenVPNClientConfig config;
    // Taken by reference because the directives are rewritten in place and then moved into the
    // result, which keeps their order.
    for (auto& directive : *parsed) {
        // In neither table, so it would be refused anyway; it is caught first to give the user the
        // reason.
        if (directive.name == "scramble") {
            return std::unexpected(refusal(directive.name) +
                                   " (it needs a patched OpenVPN build, which this helper does not run)");
        }
        // Blocks and plain directives have separate tables, so a name allowed in one form is not
        // thereby allowed in the other.
        if (directive.inlineBody) {
            const auto rule = std::ranges::find(inlineRules(), directive.name, &InlineRule::tag);
            if (rule == inlineRules().end()) return std::unexpected(refusal(directive.name));
            auto body = checkInlineBody(*directive.inlineBody, rule->labels);
            if (!body) return std::unexpected(refusal(directive.name));
            // Replaced only once the check is over, since the check reads the old body through
            // views. What lay outside the PEM blocks is gone from here on.
            directive.inlineBody = std::move(body);
            config.directives.push_back(std::move(directive));
            continue;
        }
        const auto rule = std::ranges::find(rules(), directive.name, &Rule::name);
        if (rule == rules().end()) return std::unexpected(refusal(directive.name));
        auto& arguments = directive.arguments;
        // Also guards the loop below: without repeatLast there is a slot for each argument, and a
        // rule without slots gets no arguments, so `slots.size() - 1` is not reached with a size
        // of zero.
        if (arguments.size() < rule->minimum ||
            (!rule->repeatLast && arguments.size() > rule->slots.size())) {
            return std::unexpected(refusal(directive.name));
        }
        for (std::size_t index = 0; index < arguments.size(); ++index) {
            // The min matters for repeatLast alone: in "redirect-gateway def1 ipv6 bypass-dns" the
            // indexes 0, 1 and 2 all use slot 0.
            const auto& slot = rule->slots[std::min(index, rule->slots.size() - 1)];
            auto value = slot(arguments[index]);
            if (!value) return std::unexpected(refusal(directive.name));
            // From here on the argument is the helper's own print of the value, which is what gets
            // written.
            arguments[index] = std::move(*value);
        }
        // A slot sees one argument at a time, so a value whose form depends on the kind before it
        // has to be checked here. The rule's minimum of 2 guarantees that both are present.
        if (directive.name == "dhcp-option") {
            const auto& kind = arguments[0];
            std::optional<std::string> value;
            if (kind == "DOMAIN") {
                if (isHostName(arguments[1])) value = arguments[1];
            } else if (const auto server = parseIPAddress(arguments[1]);
                       server && (kind == "DNS" || server->family == AF_INET6)) {
                value = server->text;
                config.dnsServers.push_back(*server);
            }
            if (!value) return std::unexpected(refusal(directive.name));
            arguments[1] = *value;
        }
        // Measured after the arguments were rewritten, with the quoting included, since that can
        // make a line longer than the one the user wrote. Inline blocks do not come this far;
        // checkInlineBody bounds their lines.
        if (directiveLine(directive).size() > kMaxGeneratedLine) {
            return std::unexpected("invalid configuration: line " + std::to_string(directive.line) +
                                   ": longer than OpenVPN reads");
        }
        config.directives.push_back(std::move(directive));
    }
    // Asked only after the whole configuration was read, so the required directives may stand
    // anywhere in it.
    if (auto missing = missingTls(config.directives)) return std::unexpected(std::move(*missing));
    return config;
}

// Expects a configuration that checkOpenVPNConfig returned. Its inline bodies end in a line break,
// which puts the closing tag on a line of its own.
std::string writeOpenVPNConfig(const OpenVPNClientConfig& config) {
    std::string text;
    for (const auto& directive : config.directives) {
        if (directive.inlineBody) {
            text += "<" + directive.name + ">\n" + *directive.inlineBody + "</" + directive.name + ">\n";
        } else {
            text += directiveLine(directive) + "\n";
        }
    }
    // def1 overrides the default route without deleting it: a killed OpenVPN leaves nothing behind.
    text += "redirect-gateway \"def1\" \"ipv6\"\n";
    // Works with the "ipv6" above: IPv6 traffic is routed to the tunnel, where OpenVPN answers it
    // as unreachable instead of letting it go out beside the tunnel. The directive is in neither
    // table, so a configuration cannot bring it itself.
    text += "block-ipv6\n";
    return text;
}

}  // namespace helpertool::tunnels
