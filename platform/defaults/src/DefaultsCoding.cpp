#include "DefaultsCoding.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/base/Base64.h"

namespace platform {
namespace {

using json = nlohmann::json;
using Date = DefaultsValue::Date;

constexpr std::string_view kDataTag = "$data";
constexpr std::string_view kDateTag = "$date";
constexpr std::string_view kDoubleTag = "$double";
constexpr std::string_view kDictionaryTag = "$dictionary";

// No setting the client stores nests this deep; refusing deeper nesting keeps a damaged
// file from exhausting the stack.
constexpr int kMaxDepth = 256;

bool isTag(std::string_view key) {
    return key == kDataTag || key == kDateTag || key == kDoubleTag || key == kDictionaryTag;
}

json tagged(std::string_view tag, json value) {
    json object = json::object();
    object[std::string(tag)] = std::move(value);
    return object;
}

json encodeDate(Date date) {
    const auto micros = std::chrono::round<std::chrono::microseconds>(date.time_since_epoch()).count();
    return tagged(kDateTag, static_cast<double>(micros) / 1e6);
}

std::expected<Date, std::string> decodeDate(const json& value) {
    if (!value.is_number()) return std::unexpected("a date that is not a number");
    const double seconds = value.get<double>();
    // The clock's nanoseconds reach about 292 years either side of 1970.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e9) return std::unexpected("a date out of range");
    // Whole seconds and the fraction apart, so that the microseconds survive the double.
    const double whole = std::floor(seconds);
    const auto micros = static_cast<std::int64_t>(whole) * 1'000'000 + std::llround((seconds - whole) * 1e6);
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::microseconds(micros)));
}

json encodeDouble(double value) {
    if (std::isfinite(value)) return value;
    return tagged(kDoubleTag, std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
}

std::expected<double, std::string> decodeDouble(const json& value) {
    const auto* text = value.get_ptr<const std::string*>();
    if (text && *text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text && *text == "inf") return std::numeric_limits<double>::infinity();
    if (text && *text == "-inf") return -std::numeric_limits<double>::infinity();
    return std::unexpected("an unknown special double");
}

json encode(const DefaultsValue& value);

json encodeDictionary(const DefaultsValue::Dictionary& dictionary) {
    json object = json::object();
    for (const auto& [key, member] : dictionary) object[key] = encode(member);
    if (dictionary.size() == 1 && isTag(dictionary.begin()->first))
        return tagged(kDictionaryTag, std::move(object));
    return object;
}

json encode(const DefaultsValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, DefaultsValue::Bytes>) {
                return tagged(kDataTag, base64Encode(v));
            } else if constexpr (std::is_same_v<T, Date>) {
                return encodeDate(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return encodeDouble(v);
            } else if constexpr (std::is_same_v<T, DefaultsValue::Array>) {
                json array = json::array();
                for (const auto& element : v) array.push_back(encode(element));
                return array;
            } else if constexpr (std::is_same_v<T, DefaultsValue::Dictionary>) {
                return encodeDictionary(v);
            } else {
                return v;
            }
        },
        value.storage());
}

std::expected<DefaultsValue, std::string> decode(const json& value, int depth);

std::expected<DefaultsValue::Dictionary, std::string> decodeMembers(const json& object, int depth) {
    DefaultsValue::Dictionary dictionary;
    for (const auto& [key, member] : object.items()) {
        auto decoded = decode(member, depth + 1);
        if (!decoded) return std::unexpected(decoded.error());
        dictionary.emplace(key, std::move(*decoded));
    }
    return dictionary;
}

std::expected<DefaultsValue, std::string> decodeObject(const json& object, int depth) {
    if (object.size() == 1 && isTag(object.begin().key())) {
        const std::string& tag = object.begin().key();
        const json& payload = object.begin().value();
        if (tag == kDataTag) {
            const auto* text = payload.get_ptr<const std::string*>();
            auto bytes = text ? base64Decode(*text) : std::nullopt;
            if (!bytes) return std::unexpected("bytes that are not Base64");
            return DefaultsValue(std::move(*bytes));
        }
        if (tag == kDateTag) return decodeDate(payload);
        if (tag == kDoubleTag) return decodeDouble(payload);
        if (!payload.is_object()) return std::unexpected("a tagged dictionary that is not an object");
        return decodeMembers(payload, depth);
    }
    return decodeMembers(object, depth);
}

std::expected<DefaultsValue, std::string> decode(const json& value, int depth) {
    if (depth > kMaxDepth) return std::unexpected("values nested too deeply");
    switch (value.type()) {
        case json::value_t::boolean:
            return DefaultsValue(value.get<bool>());
        case json::value_t::number_integer:
            return DefaultsValue(value.get<std::int64_t>());
        case json::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
                return std::unexpected("an integer beyond 64 bits");
            }
            return DefaultsValue(std::int64_t(number));
        }
        case json::value_t::number_float:
            return DefaultsValue(value.get<double>());
        case json::value_t::string:
            return DefaultsValue(value.get<std::string>());
        case json::value_t::array: {
            DefaultsValue::Array array;
            array.reserve(value.size());
            for (const auto& element : value) {
                auto decoded = decode(element, depth + 1);
                if (!decoded) return std::unexpected(decoded.error());
                array.push_back(std::move(*decoded));
            }
            return DefaultsValue(std::move(array));
        }
        case json::value_t::object:
            return decodeObject(value, depth);
        default:
            return std::unexpected("a null or binary value");
    }
}

}  // namespace

std::string encodeDefaultsFile(const DefaultsValue::Dictionary& values) {
    json object = json::object();
    for (const auto& [key, value] : values) object[key] = encode(value);
    // Texts are UTF-8 by convention; a stray invalid byte must not make the whole suite unwritable.
    return object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::expected<DefaultsValue::Dictionary, std::string> decodeDefaultsFile(std::string_view text) {
    json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return std::unexpected("not JSON");
    if (!document.is_object()) return std::unexpected("not a JSON object");
    return decodeMembers(document, 0);
}

}  // namespace platform
