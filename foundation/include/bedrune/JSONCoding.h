#pragma once

// Conversions between values, JSON data and JSON-ready dictionaries, over the strict JSON kit.
// Everything runs on the caller's thread, and every handler is called exactly once before the
// call returns.

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error/Error.h"
#include "platform/json/Json.h"

namespace bedrune {

// A dictionary from text keys to JSON-ready values; anything but an object is not a valid one.
using JSONDictionary = nlohmann::json;
using JSONData = std::vector<std::uint8_t>;

// Decodes one value from its context: `T::decode` by default, or a decoder of the caller's own
// (one that reads dates with iso8601Full, say).
template <class T>
using JSONDecoder = std::function<T(const platform::json::DecodingContext&)>;

template <class T>
JSONDecoder<T> defaultJSONDecoder() {
    return [](const platform::json::DecodingContext& context) { return context.template value<T>(); };
}

// Encodes values with the kit: compact unless pretty printing is asked for.
struct JSONEncoder {
    bool prettyPrinted = false;
};

template <class T>
using DecodeResult = std::expected<T, platform::Error>;
template <class T>
using DecodeCompletion = std::function<void(DecodeResult<T>)>;

inline constexpr std::string_view kCannotDecodeDomainPrefix = "Cannot decode response to ";
inline constexpr std::int64_t kCannotDecodeCode = 100500;

// The error of a dictionary that JSON cannot carry: domain "Cannot decode response to <type>".
platform::Error cannotDecodeError(std::string_view typeName);

// The dictionary as JSON (indented when `prettify`), or nothing when it is not a JSON object or
// holds a value JSON cannot carry (a non-finite number, text that is not UTF-8).
std::optional<JSONData> prepareJSONData(const JSONDictionary& dictionary, bool prettify);
std::optional<std::string> prepareJSONString(const JSONDictionary& dictionary, bool prettify);

template <class T>
void fromJSONData(const JSONData& data, const JSONDecoder<T>& decoder,
                  const DecodeCompletion<T>& completionHandler) {
    auto document = platform::json::parse(data);
    if (!document) {
        completionHandler(std::unexpected(std::move(document.error())));
        return;
    }
    completionHandler(platform::json::decodeWith(*document, decoder));
}

// The decoded value, or nothing (the reason is dropped).
template <class T>
std::optional<T> fromJSONData(const JSONData& data, const JSONDecoder<T>& decoder = defaultJSONDecoder<T>()) {
    std::optional<T> value;
    fromJSONData<T>(data, decoder, [&value](DecodeResult<T> result) {
        if (result) value.emplace(std::move(*result));
    });
    return value;
}

// Serialises the dictionary and decodes T from it with the caller's decoder. A dictionary that
// does not serialise gives cannotDecodeError(T::kTypeName), and the decoder is not called.
template <class T>
    requires requires { std::string_view(T::kTypeName); }
void fromJSON(const JSONDictionary& dictionary, const JSONDecoder<T>& decoder,
              const DecodeCompletion<T>& completionHandler) {
    const auto data = prepareJSONData(dictionary, false);
    if (!data) {
        completionHandler(std::unexpected(cannotDecodeError(T::kTypeName)));
        return;
    }
    fromJSONData<T>(*data, decoder, completionHandler);
}

template <class T>
    requires requires { std::string_view(T::kTypeName); }
void fromJSON(const JSONDictionary& dictionary, const DecodeCompletion<T>& completionHandler) {
    fromJSON<T>(dictionary, defaultJSONDecoder<T>(), completionHandler);
}

// Encodes the value with the kit; exactly one of the handlers is called.
template <class T>
void toJSONData(const T& value, const JSONEncoder& encoder,
                const std::function<void(JSONData)>& successHandler,
                const std::function<void(platform::Error)>& failureHandler) {
    auto text = platform::json::serialize(platform::json::toJSON(value), encoder.prettyPrinted ? 2 : -1);
    if (!text) {
        failureHandler(std::move(text.error()));
        return;
    }
    successHandler(JSONData(text->begin(), text->end()));
}

template <class T>
std::optional<JSONData> toJSONData(const T& value, const JSONEncoder& encoder) {
    std::optional<JSONData> data;
    toJSONData(
        value, encoder, [&data](JSONData encoded) { data.emplace(std::move(encoded)); },
        [](const platform::Error&) {});
    return data;
}

}  // namespace bedrune
