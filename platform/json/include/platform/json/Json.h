#pragma once

// The strict JSON kit: parsing, decoding through DecodingContext, encoding through ObjectEncoder.
// Every failure is a platform::Error ("DecodingError" or "EncodingError"); nothing throws.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error/Error.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/DecodingError.h"
#include "platform/json/EncodingError.h"
#include "platform/json/ObjectEncoder.h"

namespace platform::json {

// Deeper than any answer or file of ours, shallow enough that recursive code (copies, conversions,
// serialising, decoders) is safe with any document that parses.
inline constexpr std::size_t kMaxDocumentDepth = 256;

// A document that is not JSON (or not UTF-8) is dataCorrupted at the top level; one with arrays
// and objects nested deeper than kMaxDocumentDepth is dataCorrupted at the path of the first
// container too deep. Parsing itself never recurses.
std::expected<nlohmann::json, Error> parse(std::string_view text);
std::expected<nlohmann::json, Error> parse(const std::vector<std::uint8_t>& bytes);

// Runs `decode` on the document's top-level value; its first fault is the error. `maxDepth` bounds
// the coding path's length (the guard for recursive records): a deeper value is dataCorrupted.
template <std::same_as<nlohmann::json> Document, DecodeFunction F>
std::expected<DecodedType<F>, Error> decodeWith(const Document& document, F&& decode,
                                                std::size_t maxDepth = kDefaultMaxDepth) {
    detail::DecodingState state{maxDepth, std::nullopt};
    DecodingContext root(document, state);
    DecodedType<F> result = std::invoke(decode, std::as_const(root));
    if (state.error) return std::unexpected(std::move(*state.error));
    return result;
}

// The document as any decodable type (see DecodingContext): a record, a list of records, a scalar.
template <class T, std::same_as<nlohmann::json> Document>
std::expected<T, Error> decode(const Document& document, std::size_t maxDepth = kDefaultMaxDepth) {
    return decodeWith(
        document, [](const DecodingContext& context) { return context.value<T>(); }, maxDepth);
}

template <class T>
std::expected<T, Error> decode(std::string_view text, std::size_t maxDepth = kDefaultMaxDepth) {
    auto document = parse(text);
    if (!document) return std::unexpected(std::move(document.error()));
    return decode<T>(*document, maxDepth);
}

template <class T>
std::expected<T, Error> decode(const std::vector<std::uint8_t>& bytes,
                               std::size_t maxDepth = kDefaultMaxDepth) {
    auto document = parse(bytes);
    if (!document) return std::unexpected(std::move(document.error()));
    return decode<T>(*document, maxDepth);
}

// Compact text (or indented by `indent` spaces when it is not negative). A non-finite number or
// text that is not UTF-8 fails with an EncodingError naming where it sits.
std::expected<std::string, Error> serialize(const nlohmann::ordered_json& value, int indent = -1);

template <class T>
std::expected<std::string, Error> encodeString(const T& value) {
    return serialize(toJSON(value));
}

template <class T>
std::expected<std::vector<std::uint8_t>, Error> encode(const T& value) {
    auto text = encodeString(value);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

}  // namespace platform::json
