#pragma once

#include <string>
#include <string_view>

// Digests of a text's UTF-8 bytes as lower-case hexadecimal, two digits per byte; the empty text
// is hashed like any other.
namespace bedrune {

std::string md5String(std::string_view text);     // 32 digits
std::string sha1String(std::string_view text);    // 40 digits
std::string sha224String(std::string_view text);  // 56 digits
std::string sha256String(std::string_view text);  // 64 digits
std::string sha384String(std::string_view text);  // 96 digits
std::string sha512String(std::string_view text);  // 128 digits

}  // namespace bedrune
