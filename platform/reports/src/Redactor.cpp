#include "platform/reports/Redactor.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <vector>

#include "platform/xdg/XdgDirectories.h"

namespace platform {
namespace {

// A rule finds candidates with its pattern; `accept` may refuse one (it then stays as it was).
struct RedactionRule {
    std::regex pattern;
    std::string marker;
    bool (*accept)(const std::string& text, const std::smatch& match);
};

bool acceptAlways(const std::string&, const std::smatch&) { return true; }

bool isWordOrColon(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }

// Eight groups, or one "::" standing for the missing ones, standing alone: clock times
// ("09:42:31") and C++ scopes ("std::string") never qualify.
bool looksLikeIPv6(const std::string& text, const std::smatch& match) {
    const auto begin = static_cast<std::size_t>(match.position(0));
    const auto end = begin + static_cast<std::size_t>(match.length(0));
    if ((begin > 0 && isWordOrColon(text[begin - 1])) || (end < text.size() && isWordOrColon(text[end]))) {
        return false;
    }
    const std::string candidate = match.str();
    const auto doubleColon = candidate.find("::");
    if (doubleColon == std::string::npos) return std::ranges::count(candidate, ':') == 7;
    return candidate.size() > 2 && candidate.find("::", doubleColon + 1) == std::string::npos;
}

bool mixesDigitsAndCases(std::string_view piece) {
    const auto has = [&](int (*test)(int)) {
        return std::ranges::any_of(piece, [&](char c) { return test(static_cast<unsigned char>(c)) != 0; });
    };
    return has(::isdigit) && has(::isupper) && has(::islower);
}

// A run is a token when one stretch between separators is long and mixes digits and both cases,
// as random bytes do; library paths ("x86_64-linux-gnu/libQt6Core") and mangled C++ symbols
// ("_ZN...") in backtraces stay readable.
bool looksLikeBase64(const std::string&, const std::smatch& match) {
    const std::string run = match.str();
    if (run.starts_with("_Z")) return false;
    std::size_t start = 0;
    while (start < run.size()) {
        std::size_t stop = run.find_first_of("/_-+=", start);
        if (stop == std::string::npos) stop = run.size();
        const std::string_view piece(run.data() + start, stop - start);
        if (piece.size() >= 16 && mixesDigitsAndCases(piece)) return true;
        start = stop + 1;
    }
    return false;
}

const std::vector<RedactionRule>& redactionRules() {
    static const std::vector<RedactionRule> rules = [] {
        const auto rule = [](const char* pattern, const char* marker,
                             bool (*accept)(const std::string&, const std::smatch&) = acceptAlways) {
            return RedactionRule{std::regex(pattern), marker, accept};
        };
        return std::vector<RedactionRule>{
            // The query and fragment of a URL, whatever they hold; the "?" or "#" stays.
            rule(R"(([A-Za-z][A-Za-z0-9+.-]*://[^\s?#"'<>]*)([?#])[^\s"'<>]*)", "$1$2<redacted>"),
            rule(R"(\b([Bb][Ee][Aa][Rr][Ee][Rr])\s+[A-Za-z0-9._~+/=-]+)", "$1 <token>"),
            rule(R"(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]*)?)", "<token>"),
            rule(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})", "<email>"),
            rule(R"(\b[0-9A-Fa-f]{2}([:-])[0-9A-Fa-f]{2}(\1[0-9A-Fa-f]{2}){4}\b)", "<mac>"),
            rule(R"(\b[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\b)",
                 "<hex>"),
            rule(R"((?:[0-9A-Fa-f]{1,4})?(?::(?:[0-9A-Fa-f]{1,4})?){2,7})", "<ip>", looksLikeIPv6),
            rule(R"(\b(?:(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\b)",
                 "<ip>"),
            rule(R"(\b[0-9A-Fa-f]{16,}\b)", "<hex>"),
            rule(R"([A-Za-z0-9+/_=-]{24,})", "<base64>", looksLikeBase64),
        };
    }();
    return rules;
}

std::string applyRule(const std::string& text, const RedactionRule& rule) {
    std::string out;
    auto last = text.cbegin();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), rule.pattern); it != std::sregex_iterator();
         ++it) {
        const std::smatch& match = *it;
        if (!rule.accept(text, match)) continue;
        out.append(last, match[0].first);
        out += match.format(rule.marker);
        last = match[0].second;
    }
    out.append(last, text.cend());
    return out;
}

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
    for (const RedactionRule& rule : redactionRules()) result = applyRule(result, rule);
    return result;
}

}  // namespace platform
