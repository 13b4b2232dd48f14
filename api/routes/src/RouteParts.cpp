/*
 * Builds the bearer header and the metadata-merged JSON bodies that the endpoint classes share for
 * their requests.
 */
#include "RouteParts.h"

namespace parlon::detail {

codrel::TextDictionary bearerHeader(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

nlohmann::json withMetadata(nlohmann::json body, const codrel::TextDictionary& metadata) {
    for (const auto& [key, value] : metadata) body[key] = value;
    return body;
}

}  // namespace parlon::detail
