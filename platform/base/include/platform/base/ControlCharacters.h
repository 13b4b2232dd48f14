#pragma once

#include <string_view>

namespace platform {

// A C0 control or DEL: a byte that would end or forge a line, a key or an entry where the text is
// written out. The bytes of multi-byte UTF-8 sequences are none.
constexpr bool isControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

constexpr bool hasControlCharacter(std::string_view text) {
    for (const char c : text) {
        if (isControlCharacter(c)) return true;
    }
    return false;
}

}  // namespace platform
