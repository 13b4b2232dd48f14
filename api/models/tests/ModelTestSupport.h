#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/DecodingError.h"
#include "platform/json/Json.h"

namespace parlon::test {

using platform::json::DecodingErrorKind;
using Kind = platform::json::DecodingErrorKind;
using Json = nlohmann::json;

// How a document fails to decode as T: the kind and the coding path of the first fault, or
// nothing when it decodes.
struct Fault {
    DecodingErrorKind kind;
    std::string codingPath;

    friend bool operator==(const Fault&, const Fault&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Fault& fault) {
        return out << platform::json::rawValue(fault.kind) << " at \"" << fault.codingPath << "\"";
    }
};

template <class T>
std::optional<Fault> faultOf(const nlohmann::json& document) {
    const auto result = platform::json::decode<T>(document);
    if (result) return std::nullopt;
    const auto* error = result.error().template as<platform::json::DecodingError>();
    if (error == nullptr) {
        ADD_FAILURE() << "not a decoding error: " << result.error().description();
        return std::nullopt;
    }
    return Fault{error->kind, error->codingPath};
}

template <class T>
std::optional<Fault> faultOf(const std::string& text) {
    return faultOf<T>(nlohmann::json::parse(text));
}
template <class T>
std::optional<Fault> faultOf(const char* text) {
    return faultOf<T>(nlohmann::json::parse(text));
}

// The decoded value; a failure to decode fails the test.
template <class T>
T decoded(const nlohmann::json& document) {
    auto result = platform::json::decode<T>(document);
    if (!result) {
        ADD_FAILURE() << "does not decode: " << result.error().description();
        return T{};
    }
    return std::move(*result);
}

template <class T>
T decoded(const std::string& text) {
    return decoded<T>(nlohmann::json::parse(text));
}
template <class T>
T decoded(const char* text) {
    return decoded<T>(nlohmann::json::parse(text));
}

// The value's JSON form, members in the order written.
template <class T>
nlohmann::ordered_json encoded(const T& value) {
    return platform::json::toJSON(value);
}

// One change to a complete answer, and the fault it gives (nothing: it still decodes).
struct Change {
    const char* name;
    std::function<void(Json&)> change;
    std::optional<Fault> fault;
};

template <class T>
void expectFaults(const Json& complete, std::initializer_list<Change> changes) {
    for (const auto& row : changes) {
        SCOPED_TRACE(row.name);
        Json answer = complete;
        row.change(answer);
        EXPECT_EQ(faultOf<T>(answer), row.fault);
    }
}

// Member names in order.
inline std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, member] : object.items()) keys.push_back(key);
    return keys;
}

}  // namespace parlon::test
