#include "bedrune/TextExtensions.h"

#include <cstddef>

namespace bedrune {
namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isLocalPartCharacter(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool isDomainCharacter(char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-'; }

char foldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool matchesAt(std::string_view text, std::size_t position, std::string_view searched, bool foldCase) {
    for (std::size_t i = 0; i < searched.size(); ++i) {
        char a = text[position + i];
        char b = searched[i];
        if (foldCase) {
            a = foldAsciiCase(a);
            b = foldAsciiCase(b);
        }
        if (a != b) return false;
    }
    return true;
}

std::optional<std::size_t> find(std::string_view text, std::string_view searched,
                                StringCompareOptions options) {
    if (searched.empty() || searched.size() > text.size()) return std::nullopt;
    const bool foldCase = contains(options, StringCompareOptions::caseInsensitive);
    const bool anchored = contains(options, StringCompareOptions::anchored);
    const std::size_t last = text.size() - searched.size();
    if (contains(options, StringCompareOptions::backwards)) {
        for (std::size_t position = last + 1; position-- > 0;) {
            if (matchesAt(text, position, searched, foldCase)) return position;
            if (anchored) break;
        }
        return std::nullopt;
    }
    for (std::size_t position = 0; position <= last; ++position) {
        if (matchesAt(text, position, searched, foldCase)) return position;
        if (anchored) break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> string(std::string_view text, std::string_view afterLast,
                                  StringCompareOptions options) {
    const auto position = find(text, afterLast, options);
    if (!position) return std::nullopt;
    return std::string(text.substr(*position + afterLast.size()));
}

bool isEmail(std::string_view text) {
    // Every character after "@" is a domain character, and the top-level part (letters only) is
    // what follows the last dot, so one pass decides it.
    const auto at = text.find('@');
    if (at == 0 || at == std::string_view::npos) return false;
    for (std::size_t i = 0; i < at; ++i) {
        if (!isLocalPartCharacter(text[i])) return false;
    }
    const auto domain = text.substr(at + 1);
    for (const char c : domain) {
        if (!isDomainCharacter(c)) return false;
    }
    const auto lastDot = domain.rfind('.');
    if (lastDot == std::string_view::npos || lastDot == 0) return false;
    const auto topLevel = domain.substr(lastDot + 1);
    if (topLevel.size() < 2 || topLevel.size() > 64) return false;
    for (const char c : topLevel) {
        if (!isAsciiLetter(c)) return false;
    }
    return true;
}

bool isUTF8(const std::vector<std::uint8_t>& bytes) {
    std::size_t index = 0;
    while (index < bytes.size()) {
        const std::uint8_t lead = bytes[index];
        std::size_t length = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xbf;
        if (lead < 0x80) {
            ++index;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0) low = 0xa0;
            if (lead == 0xed) high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) low = 0x90;
            if (lead == 0xf4) high = 0x8f;
        } else {
            return false;
        }
        // A sequence cut off at the end of a stored value would be read past its last byte.
        if (index + length > bytes.size()) return false;
        for (std::size_t offset = 1; offset < length; ++offset) {
            const std::uint8_t next = bytes[index + offset];
            const std::uint8_t min = offset == 1 ? low : 0x80;
            const std::uint8_t max = offset == 1 ? high : 0xbf;
            if (next < min || next > max) return false;
        }
        index += length;
    }
    return true;
}


}  // namespace bedrune
