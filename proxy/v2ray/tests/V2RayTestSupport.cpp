/*
 * Turns the result of reading a test document into values that tests can compare and print. Errors
 * become a kind and a path, and JSON values are compared by content.
 */
#include "V2RayTestSupport.h"

#include "platform/json/DecodingError.h"

namespace sorvex::V2RaySettings::test {

Failure failureOf(const platform::Error& error) {
    const auto* decoding = error.as<platform::json::DecodingError>();
    // Both the payload type and the domain must match; otherwise the error takes the fallback
    // below.
    if (decoding != nullptr && error.domain() == platform::json::kDecodingErrorDomain) {
        return Failure{decoding->kind, decoding->codingPath};
    }
    return Failure{Kind::dataCorrupted, "(not a decoding error) " + error.description()};
}

bool sameJSON(const Json& left, const Json& right) {
    // The unordered form compares objects by their keys, whatever their order.
    return nlohmann::json::parse(left.dump()) == nlohmann::json::parse(right.dump());
}

std::string show(const Outcome& outcome) {
    if (const auto* json = std::get_if<Json>(&outcome)) return json->dump();
    const auto& failure = std::get<Failure>(outcome);
    return std::string(platform::json::rawValue(failure.kind)) + " at \"" + failure.path + "\"";
}

}  // namespace sorvex::V2RaySettings::test
