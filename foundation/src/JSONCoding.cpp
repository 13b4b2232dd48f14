#include "bedrune/JSONCoding.h"

namespace bedrune {

platform::Error cannotDecodeError(std::string_view typeName) {
    std::string domain(kCannotDecodeDomainPrefix);
    domain.append(typeName);
    return platform::Error(std::move(domain), kCannotDecodeCode, "");
}

std::optional<std::string> prepareJSONString(const JSONDictionary& dictionary, bool prettify) {
    // The kit's serialiser refuses text that is not UTF-8, so what it gives reads as UTF-8.
    if (!dictionary.is_object()) return std::nullopt;
    auto text = platform::json::serialize(nlohmann::ordered_json(dictionary), prettify ? 2 : -1);
    if (!text) return std::nullopt;
    return std::move(*text);
}

std::optional<JSONData> prepareJSONData(const JSONDictionary& dictionary, bool prettify) {
    auto text = prepareJSONString(dictionary, prettify);
    if (!text) return std::nullopt;
    return JSONData(text->begin(), text->end());
}

}  // namespace bedrune
