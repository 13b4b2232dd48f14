#include "platform/reports/Redactor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "platform/xdg/XdgDirectories.h"

// Each rule is a scanner that walks the text once, left to right, and never looks at a character
// again after a match or a refusal has passed it: the redactor's time is linear in its input and
// nothing recurses on its length, whatever an answer from the network holds. (A backtracking
// regular expression took seconds on ten kilobytes and ran out of stack on more.)

namespace platform {
namespace {

bool isWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A word boundary before `at`: the text starts there or the character before is no word character.
bool startsWord(std::string_view text, std::size_t at) { return at == 0 || !isWord(text[at - 1]); }
bool endsWord(std::string_view text, std::size_t at) { return at >= text.size() || !isWord(text[at]); }

template <class Predicate>
std::size_t runEnd(std::string_view text, std::size_t from, Predicate accepts) {
    while (from < text.size() && accepts(text[from])) ++from;
    return from;
}

// A finding: [begin, end) of the text becomes `replacement`.
struct Finding {
    std::size_t begin;
    std::size_t end;
    std::string replacement;
};

// Finds the first finding at or after `from`, or none.
using Scanner = std::optional<Finding> (*)(std::string_view text, std::size_t from);

std::string applyScanner(std::string_view text, Scanner scan) {
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    while (auto finding = scan(text, done)) {
        out.append(text.substr(done, finding->begin - done));
        out += finding->replacement;
        done = finding->end;
    }
    out.append(text.substr(done));
    return out;
}

bool isURLBody(char c) { return !isSpace(c) && c != '"' && c != '\'' && c != '<' && c != '>'; }
bool isSchemeCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-'; }

// A URL's user part ("jo:secret@"), its query and its fragment; the "@", "?" or "#" stays.
std::optional<Finding> scanURL(std::string_view text, std::size_t from) {
    // A "://" inside a URL's body ends where that body ends: each body is walked once.
    std::size_t bodyEnd = 0;
    for (std::size_t mark = text.find("://", from); mark != std::string_view::npos;
         mark = text.find("://", mark + 3)) {
        std::size_t schemeBegin = mark;
        while (schemeBegin > from && isSchemeCharacter(text[schemeBegin - 1])) --schemeBegin;
        while (schemeBegin < mark && !isAlpha(text[schemeBegin])) ++schemeBegin;
        if (schemeBegin == mark) continue;
        const std::size_t authority = mark + 3;
        if (bodyEnd < authority)
            bodyEnd = runEnd(text, authority, [](char c) { return isURLBody(c) && c != '?' && c != '#'; });
        const std::size_t authorityEnd = runEnd(text, authority, [](char c) {
            return isURLBody(c) && c != '/' && c != '?' && c != '#';
        });
        const std::size_t at = text.substr(authority, authorityEnd - authority).rfind('@');
        const bool hasUser = at != std::string_view::npos && at > 0;
        const bool hasQuery = bodyEnd < text.size() && (text[bodyEnd] == '?' || text[bodyEnd] == '#');
        if (!hasUser && !hasQuery) continue;
        const std::size_t hostBegin = hasUser ? authority + at : authority;
        std::string kept = hasUser ? "<redacted>" : "";
        kept += text.substr(hostBegin, bodyEnd - hostBegin);
        std::size_t end = bodyEnd;
        if (hasQuery) {
            kept += text[bodyEnd];
            kept += "<redacted>";
            end = runEnd(text, bodyEnd + 1, isURLBody);
        }
        return Finding{authority, end, std::move(kept)};
    }
    return std::nullopt;
}

bool isTokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' ||
           c == '=' || c == '-';
}

// "Bearer" (any letter case) and the token after it.
std::optional<Finding> scanBearer(std::string_view text, std::size_t from) {
    constexpr std::string_view word = "bearer";
    for (std::size_t at = from; at + word.size() < text.size(); ++at) {
        if (!startsWord(text, at)) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < word.size(); ++i)
            same = std::tolower(static_cast<unsigned char>(text[at + i])) == word[i];
        if (!same) continue;
        const std::size_t spaceEnd = runEnd(text, at + word.size(), isSpace);
        if (spaceEnd == at + word.size()) continue;
        const std::size_t tokenEnd = runEnd(text, spaceEnd, isTokenCharacter);
        if (tokenEnd == spaceEnd) {
            at = spaceEnd - 1;
            continue;
        }
        return Finding{at, tokenEnd, std::string(text.substr(at, word.size())) + " <token>"};
    }
    return std::nullopt;
}

bool isJWTCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// A JWT: "eyJ" (an encoded "{\"") and two or three dot-separated parts.
std::optional<Finding> scanJWT(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find("eyJ", from); at != std::string_view::npos; at = text.find("eyJ", at + 1)) {
        if (!startsWord(text, at)) continue;
        const std::size_t headerEnd = runEnd(text, at + 3, isJWTCharacter);
        if (headerEnd == at + 3 || headerEnd >= text.size() || text[headerEnd] != '.') {
            at = headerEnd - 1;
            continue;
        }
        const std::size_t payloadEnd = runEnd(text, headerEnd + 1, isJWTCharacter);
        if (payloadEnd == headerEnd + 1) {
            at = headerEnd;
            continue;
        }
        std::size_t end = payloadEnd;
        if (end < text.size() && text[end] == '.') end = runEnd(text, end + 1, isJWTCharacter);
        return Finding{at, end, "<token>"};
    }
    return std::nullopt;
}

bool isLocalPart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool isLabel(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// An e-mail address: a local part, "@", labels joined by dots, the last beginning with two letters.
std::optional<Finding> scanEmail(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find('@', from); at != std::string_view::npos; at = text.find('@', at + 1)) {
        std::size_t begin = at;
        while (begin > from && isLocalPart(text[begin - 1])) --begin;
        if (begin == at) continue;
        // The last label after a dot that starts with two letters ends the address there.
        std::optional<std::size_t> end;
        std::size_t label = at + 1;
        bool first = true;
        while (true) {
            const std::size_t labelEnd = runEnd(text, label, isLabel);
            if (labelEnd == label) break;
            if (!first) {
                const std::size_t letters = runEnd(text, label, isAlpha);
                if (letters - label >= 2) end = letters;
            }
            first = false;
            if (labelEnd >= text.size() || text[labelEnd] != '.') break;
            label = labelEnd + 1;
        }
        if (end) return Finding{begin, *end, "<email>"};
    }
    return std::nullopt;
}

// A run of exactly the given shape ("XX:XX:XX:XX:XX:XX", the UUID's 8-4-4-4-12) standing as a word.
bool hexShapeAt(std::string_view text, std::size_t at, std::string_view shape) {
    if (at + shape.size() > text.size() || !startsWord(text, at) || !endsWord(text, at + shape.size())) return false;
    const char separator = shape == "xx:xx:xx:xx:xx:xx" ? text[at + 2] : '-';
    if (separator != ':' && separator != '-') return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'x' ? !isHex(text[at + i]) : text[at + i] != separator) return false;
    }
    return true;
}

std::optional<Finding> scanShapes(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (!isHex(text[at]) || !startsWord(text, at)) continue;
        if (hexShapeAt(text, at, "xx:xx:xx:xx:xx:xx")) return Finding{at, at + 17, "<mac>"};
        if (hexShapeAt(text, at, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx")) return Finding{at, at + 36, "<hex>"};
    }
    return std::nullopt;
}

// A dotted IPv4 address's octet: 0 to 255 without leading zeros; gives the end or none.
std::optional<std::size_t> octetEnd(std::string_view text, std::size_t at) {
    const std::size_t end = runEnd(text, at, isDigit);
    if (end == at || end - at > 3 || (end - at > 1 && text[at] == '0')) return std::nullopt;
    if (std::stoi(std::string(text.substr(at, end - at))) > 255) return std::nullopt;
    return end;
}

std::optional<std::size_t> ipv4End(std::string_view text, std::size_t at) {
    std::size_t position = at;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (position >= text.size() || text[position] != '.') return std::nullopt;
            ++position;
        }
        const auto end = octetEnd(text, position);
        if (!end) return std::nullopt;
        position = *end;
    }
    return position;
}

// The number of hexadecimal groups of one to four digits joined by single colons, or none.
std::optional<std::size_t> hexGroups(std::string_view part) {
    std::size_t groups = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = runEnd(part, at, isHex);
        if (end == at || end - at > 4) return std::nullopt;
        ++groups;
        if (end == part.size()) return groups;
        if (part[end] != ':') return std::nullopt;
        at = end + 1;
    }
}

// Eight groups, or fewer around one "::"; a dotted IPv4 address as the last counts two (an
// IPv4-mapped address).
bool isIPv6(std::string_view candidate) {
    std::size_t dottedGroups = 0;
    if (candidate.find('.') != std::string_view::npos) {
        const std::size_t lastColon = candidate.rfind(':');
        if (lastColon == std::string_view::npos) return false;
        const std::string_view tail = candidate.substr(lastColon + 1);
        const auto end = ipv4End(tail, 0);
        if (!end || *end != tail.size()) return false;
        dottedGroups = 2;
        // "::" stays whole before the dotted address; a single ":" goes with it.
        const bool afterDoubleColon = candidate.substr(0, lastColon + 1).ends_with("::");
        candidate = candidate.substr(0, afterDoubleColon ? lastColon + 1 : lastColon);
    }
    const std::size_t doubleColon = candidate.find("::");
    if (doubleColon == std::string_view::npos) {
        const auto groups = hexGroups(candidate);
        return groups && *groups + dottedGroups == 8;
    }
    if (candidate.find("::", doubleColon + 1) != std::string_view::npos) return false;
    const std::string_view left = candidate.substr(0, doubleColon);
    const std::string_view right = candidate.substr(doubleColon + 2);
    const auto leftGroups = left.empty() ? std::optional<std::size_t>(0) : hexGroups(left);
    const auto rightGroups = right.empty() ? std::optional<std::size_t>(0) : hexGroups(right);
    if (!leftGroups || !rightGroups) return false;
    const std::size_t groups = *leftGroups + *rightGroups + dottedGroups;
    return groups > 0 && groups <= 7;
}

bool isIPv6Character(char c) { return isHex(c) || c == ':' || c == '.'; }

// A run of hexadecimal digits, colons and dots that stands alone (clock times and C++ scopes,
// "09:42:31" and "std::string", never qualify).
std::optional<Finding> scanIPv6(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (!isIPv6Character(text[at])) continue;
        std::size_t end = runEnd(text, at, isIPv6Character);
        std::size_t begin = at;
        at = end;
        while (begin < end && text[begin] == '.') ++begin;
        while (end > begin && text[end - 1] == '.') --end;
        if (end - begin < 3 || text.substr(begin, end - begin).find(':') == std::string_view::npos) continue;
        if (!startsWord(text, begin) || (begin > 0 && text[begin - 1] == ':') || !endsWord(text, end)) continue;
        if (isIPv6(text.substr(begin, end - begin))) return Finding{begin, end, "<ip>"};
    }
    return std::nullopt;
}

std::optional<Finding> scanIPv4(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (!isDigit(text[at]) || !startsWord(text, at)) continue;
        if (const auto end = ipv4End(text, at); end && endsWord(text, *end)) return Finding{at, *end, "<ip>"};
        at = runEnd(text, at, isDigit) - 1;
    }
    return std::nullopt;
}

// Sixteen or more hexadecimal digits standing as a word.
std::optional<Finding> scanLongHex(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (!isHex(text[at])) continue;
        const std::size_t end = runEnd(text, at, isHex);
        if (end - at >= 16 && startsWord(text, at) && endsWord(text, end)) return Finding{at, end, "<hex>"};
        at = end;
    }
    return std::nullopt;
}

bool isBase64Character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '_' || c == '=' || c == '-';
}

bool mixesDigitsAndCases(std::string_view piece) {
    const auto has = [&](int (*test)(int)) {
        return std::ranges::any_of(piece, [&](char c) { return test(static_cast<unsigned char>(c)) != 0; });
    };
    return has(::isdigit) && has(::isupper) && has(::islower);
}

// Standard padded Base64, as a WireGuard key is printed (43 characters and "="): whatever its
// pieces look like, a random run of this form is a key.
bool isPaddedBase64(std::string_view run) {
    if (run.size() % 4 != 0 || !run.ends_with('=')) return false;
    const std::string_view body = run.substr(0, run.find('='));
    if (run.size() - body.size() > 2 || body.find_first_of("_-") != std::string_view::npos) return false;
    const auto has = [&](int (*test)(int)) {
        return std::ranges::any_of(body, [&](char c) { return test(static_cast<unsigned char>(c)) != 0; });
    };
    return has(::isupper) && has(::islower);
}

// A run is a token when it holds padded Base64, or when one stretch between separators is long and
// mixes digits and both cases, as random bytes do; library paths ("x86_64-linux-gnu/libQt6Core")
// and mangled C++ symbols ("_ZN...") in backtraces stay readable.
bool looksLikeBase64(std::string_view run) {
    if (run.starts_with("_Z")) return false;
    // Each stretch with its "=" padding on its own: "publicKey=<key>" is one run.
    for (std::size_t start = 0, end = run.find('='); end != std::string_view::npos; end = run.find('=', start)) {
        while (end < run.size() && run[end] == '=') ++end;
        if (isPaddedBase64(run.substr(start, end - start))) return true;
        start = end;
    }
    std::size_t start = 0;
    while (start < run.size()) {
        std::size_t stop = run.find_first_of("/_-+=", start);
        if (stop == std::string_view::npos) stop = run.size();
        const std::string_view piece = run.substr(start, stop - start);
        if (piece.size() >= 16 && mixesDigitsAndCases(piece)) return true;
        start = stop + 1;
    }
    return false;
}

std::optional<Finding> scanBase64(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (!isBase64Character(text[at])) continue;
        const std::size_t end = runEnd(text, at, isBase64Character);
        if (end - at >= 24 && looksLikeBase64(text.substr(at, end - at))) return Finding{at, end, "<base64>"};
        at = end;
    }
    return std::nullopt;
}

// In the order they run: a URL's parts before the addresses inside them, the shaped runs before
// the general hexadecimal and Base64 ones.
constexpr std::array<Scanner, 9> kScanners{scanURL,  scanBearer, scanJWT,     scanEmail, scanShapes,
                                           scanIPv6, scanIPv4,   scanLongHex, scanBase64};

// The home folder where it stands as a whole path part: "/home/al/x" but not "/home/alice".
std::string replaceHome(std::string text, const std::string& home) {
    if (home.empty() || home == "/") return text;
    std::size_t at = 0;
    while ((at = text.find(home, at)) != std::string::npos) {
        const std::size_t end = at + home.size();
        const bool whole = end == text.size() || text[end] == '/' ||
                           !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                             text[end] == '-' || text[end] == '.');
        if (whole) {
            text.replace(at, home.size(), "~");
            at += 1;
        } else {
            at = end;
        }
    }
    return text;
}

}  // namespace

Redactor::Redactor() : Redactor(homeDirectory()) {}

Redactor::Redactor(std::filesystem::path home) : home_(home.lexically_normal().string()) {
    while (home_.size() > 1 && home_.ends_with('/')) home_.pop_back();
}

std::string Redactor::redact(std::string_view text) const {
    std::string result = replaceHome(std::string(text), home_);
    for (const Scanner scanner : kScanners) result = applyScanner(result, scanner);
    return result;
}

}  // namespace platform
