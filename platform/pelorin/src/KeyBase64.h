#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pelorin/KeyBytes.h"

namespace pelorin::detail {

// The 44 characters of canonical padded Base64 that the WireGuard tools print for a key.
std::string base64Of(const KeyBytes& bytes);

// The key whose canonical Base64 the text is, if it is one.
std::optional<KeyBytes> keyFromBase64(std::string_view text);

}  // namespace pelorin::detail
