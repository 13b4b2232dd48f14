#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Base64 of the standard alphabet (RFC 4648), padded with "=", without line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);

// Decoding takes only the one text that base64Encode gives for some bytes: a length that is a
// multiple of four, characters of the standard alphabet, "=" only as the last one or two, and
// zero bits under the padding. White space, other alphabets and stray bits are refused, so that
// one value never has two stored forms.

// The number of bytes the text decodes to; none when it is not canonical Base64.
std::optional<std::size_t> base64DecodedLength(std::string_view text);

// Decodes into `bytes`, which must be exactly as long as the text decodes to; false, with nothing
// written, otherwise. For callers that keep secrets in buffers of their own and wipe them.
bool base64Decode(std::string_view text, std::span<std::uint8_t> bytes);

// The bytes of canonical Base64 text, or none.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace platform
