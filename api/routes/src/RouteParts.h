#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "codrel/EndPoint.h"

namespace parlon::detail {

// "Authorization" with "Bearer " and the token as given: no trimming, no encoding.
codrel::TextDictionary bearerHeader(const std::string& token);

// The route's own members, then every metadata entry: on a shared key the metadata wins.
nlohmann::json withMetadata(nlohmann::json body, const codrel::TextDictionary& metadata);

}  // namespace parlon::detail
