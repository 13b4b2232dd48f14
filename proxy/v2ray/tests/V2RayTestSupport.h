#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error/Error.h"
#include "platform/json/Json.h"

namespace sorvex::V2RaySettings::test {

using Json = nlohmann::ordered_json;
using Kind = platform::json::DecodingErrorKind;

// Where and why a document did not read.
struct Failure {
    Kind kind;
    std::string path;

    bool operator==(const Failure&) const = default;
};

// What a value writes.
template <class T>
Json written(const T& value) {
    return platform::json::toJSON(value);
}

// The decoding fault an error of the "DecodingError" domain carries; any other error shows as
// dataCorrupted at a path that holds its description, so it never matches an expectation.
Failure failureOf(const platform::Error& error);

// A document read as T and written again, or where reading it failed.
using Outcome = std::variant<Json, Failure>;
using Reader = std::function<Outcome(std::string_view document)>;

template <class T>
Outcome rewrite(std::string_view document) {
    auto value = platform::json::decode<T>(document);
    if (!value) return failureOf(value.error());
    return written(*value);
}

template <class T>
Reader reader() {
    return [](std::string_view document) { return rewrite<T>(document); };
}

// Compared as JSON values: the order of an object's keys does not count.
bool sameJSON(const Json& left, const Json& right);
std::string show(const Outcome& outcome);

}  // namespace sorvex::V2RaySettings::test
