#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "codrel/HTTPMethod.h"
#include "codrel/MultipartParameter.h"

namespace codrel {

using TextDictionary = std::map<std::string, std::string>;

// One backend route. A route supplies its path and method; headers, body, query and multipart
// parameters are absent unless it overrides them.
class EndPoint {
public:
    virtual ~EndPoint() = default;

    // Relative to the configuration's base address; none: the base address itself.
    virtual std::optional<std::string> path() const = 0;
    virtual HTTPMethod method() const = 0;
    virtual std::optional<TextDictionary> headers() const { return std::nullopt; }
    // One JSON object; members holding bytes (`nlohmann::json::binary_t`) are sent as Base64.
    virtual std::optional<nlohmann::json> bodyParameters() const { return std::nullopt; }
    virtual std::optional<TextDictionary> uriParameters() const { return std::nullopt; }
    virtual std::optional<std::vector<MultipartParameter>> multipartParameters() const {
        return std::nullopt;
    }
};

}  // namespace codrel
