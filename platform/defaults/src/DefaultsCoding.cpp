#include "DefaultsCoding.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/base/Base64.h"
#include "platform/json/Json.h"

namespace platform {
namespace {

using Json = nlohmann::json;
using Date = DefaultsValue::Date;

constexpr std::string_view kDataTag = "$data";
constexpr std::string_view kDateTag = "$date";
constexpr std::string_view kDoubleTag = "$double";
constexpr std::string_view kDictionaryTag = "$dictionary";

// The file holds a date as seconds in a double, to the microsecond: exact while the microseconds
// stay within the double's 53 bits, so up to 9e9 seconds (about 285 years) either side of 1970.
// The clock itself reaches 292 years; dates beyond the file's reach are refused when set.
constexpr double kLatestDateSeconds = 9.0e9;
constexpr std::chrono::nanoseconds kLatestDate{9'000'000'000'000'000'000};

// Values nest at most this deep, so that the file (each level at most two JSON levels, a tag one
// more) stays well within the depth that parsing allows.
constexpr int kMaxStoredDepth = 100;
static_assert(std::size_t{2 * kMaxStoredDepth + 2} < platform::json::kMaxDocumentDepth);

bool isTag(std::string_view key) {
    return key == kDataTag || key == kDateTag || key == kDoubleTag || key == kDictionaryTag;
}

Json tagged(std::string_view tag, Json value) {
    Json object = Json::object();
    object[std::string(tag)] = std::move(value);
    return object;
}

Json encodeDate(Date date) {
    const auto micros = std::chrono::round<std::chrono::microseconds>(date.time_since_epoch()).count();
    return tagged(kDateTag, static_cast<double>(micros) / 1e6);
}

std::expected<Date, std::string> decodeDate(const Json& value) {
    if (!value.is_number()) return std::unexpected("a date that is not a number");
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLatestDateSeconds) {
        return std::unexpected("a date out of range");
    }
    // Whole seconds and the fraction apart, so that the microseconds survive the double.
    const double whole = std::floor(seconds);
    const auto micros = static_cast<std::int64_t>(whole) * 1'000'000 + std::llround((seconds - whole) * 1e6);
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::microseconds(micros)));
}

Json encodeDouble(double value) {
    if (std::isfinite(value)) return value;
    return tagged(kDoubleTag, std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
}

std::expected<double, std::string> decodeDouble(const Json& value) {
    const auto* text = value.get_ptr<const std::string*>();
    if (text && *text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text && *text == "inf") return std::numeric_limits<double>::infinity();
    if (text && *text == "-inf") return -std::numeric_limits<double>::infinity();
    return std::unexpected("an unknown special double");
}

Json encode(const DefaultsValue& value, const UnreadableMembers* kept);

// The readable members and, where they fit, the unreadable ones kept from the file.
Json encodeDictionary(const DefaultsValue::Dictionary& dictionary, const UnreadableMembers* kept) {
    Json object = Json::object();
    for (const auto& [key, member] : dictionary) {
        const UnreadableMembers* within = nullptr;
        if (kept) {
            if (auto found = kept->within.find(key); found != kept->within.end()) within = &found->second;
        }
        object[key] = encode(member, within);
    }
    if (kept) {
        for (const auto& [key, text] : kept->texts) {
            if (!object.contains(key)) object[key] = Json::parse(text, nullptr, /*allow_exceptions=*/false);
        }
    }
    if (object.size() == 1 && isTag(object.begin().key())) return tagged(kDictionaryTag, std::move(object));
    return object;
}

Json encode(const DefaultsValue& value, const UnreadableMembers* kept) {
    return std::visit(
        [kept](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, DefaultsValue::Bytes>) {
                return tagged(kDataTag, base64Encode(v));
            } else if constexpr (std::is_same_v<T, Date>) {
                return encodeDate(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return encodeDouble(v);
            } else if constexpr (std::is_same_v<T, DefaultsValue::Array>) {
                Json array = Json::array();
                for (const auto& element : v) array.push_back(encode(element, nullptr));
                return array;
            } else if constexpr (std::is_same_v<T, DefaultsValue::Dictionary>) {
                return encodeDictionary(v, kept);
            } else {
                return v;
            }
        },
        value.storage());
}

std::string depthProblem() {
    return "values nested deeper than " + std::to_string(kMaxStoredDepth) + " levels";
}

// Reads values as they were stored. Recursive, but never deeper than kMaxStoredDepth levels of
// values, over a document whose depth parsing has bounded too.
class Decoder {
public:
    // One "<key path>: <why>" for each member set aside.
    std::vector<std::string> problems;

    // `kept`, when given, receives the members of dictionaries that do not read, and the value
    // reads without them; without it, one such member makes the whole value unreadable.
    std::expected<DefaultsValue, std::string> value(const Json& value, int depth, UnreadableMembers* kept) {
        if (depth > kMaxStoredDepth) return std::unexpected(depthProblem());
        switch (value.type()) {
            case Json::value_t::boolean:
                return DefaultsValue(value.get<bool>());
            case Json::value_t::number_integer:
                return DefaultsValue(value.get<std::int64_t>());
            case Json::value_t::number_unsigned: {
                const auto number = value.get<std::uint64_t>();
                if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
                    return std::unexpected("an integer beyond 64 bits");
                }
                return DefaultsValue(std::int64_t(number));
            }
            case Json::value_t::number_float:
                return DefaultsValue(value.get<double>());
            case Json::value_t::string:
                return DefaultsValue(value.get<std::string>());
            case Json::value_t::array: {
                DefaultsValue::Array array;
                array.reserve(value.size());
                for (const auto& element : value) {
                    auto decoded = this->value(element, depth + 1, nullptr);
                    if (!decoded) return std::unexpected(decoded.error());
                    array.push_back(std::move(*decoded));
                }
                return DefaultsValue(std::move(array));
            }
            case Json::value_t::object:
                return object(value, depth, kept);
            default:
                return std::unexpected("a null or binary value");
        }
    }

    // The members of an object, each a value at `depth`: those that do not read go to `kept`, or
    // fail the whole object without it.
    std::expected<DefaultsValue::Dictionary, std::string> members(const Json& object, int depth,
                                                                  UnreadableMembers* kept) {
        DefaultsValue::Dictionary dictionary;
        for (const auto& [key, member] : object.items()) {
            UnreadableMembers within;
            path_.push_back(key);
            auto decoded = value(member, depth, kept ? &within : nullptr);
            if (decoded) {
                if (!within.empty()) kept->within.emplace(key, std::move(within));
                dictionary.emplace(key, std::move(*decoded));
            } else if (kept) {
                kept->texts.emplace(key, member.dump(-1, ' ', false, Json::error_handler_t::replace));
                problems.push_back(pathText() + ": " + decoded.error());
            }
            path_.pop_back();
            if (!decoded && !kept) return std::unexpected(decoded.error());
        }
        return dictionary;
    }

private:
    std::expected<DefaultsValue, std::string> object(const Json& object, int depth, UnreadableMembers* kept) {
        if (object.size() == 1 && isTag(object.begin().key())) {
            const std::string& tag = object.begin().key();
            const Json& payload = object.begin().value();
            if (tag == kDataTag) {
                const auto* text = payload.get_ptr<const std::string*>();
                auto bytes = text ? base64Decode(*text) : std::nullopt;
                if (!bytes) return std::unexpected("bytes that are not Base64");
                return DefaultsValue(std::move(*bytes));
            }
            if (tag == kDateTag) return decodeDate(payload);
            if (tag == kDoubleTag) return decodeDouble(payload);
            if (!payload.is_object()) return std::unexpected("a tagged dictionary that is not an object");
            return members(payload, depth + 1, kept);
        }
        return members(object, depth + 1, kept);
    }

    std::string pathText() const {
        std::string text;
        for (const auto& key : path_) text.append(text.empty() ? "" : ".").append(key);
        return text;
    }

    std::vector<std::string> path_;
};

std::optional<std::string> whyNotStorable(const DefaultsValue& value, int depth) {
    if (depth > kMaxStoredDepth) return depthProblem();
    if (const auto* date = value.getIf<Date>()) {
        const auto sinceEpoch = date->time_since_epoch();
        if (sinceEpoch > kLatestDate || sinceEpoch < -kLatestDate) {
            return "a date more than " + std::to_string(static_cast<long long>(kLatestDateSeconds)) +
                   " seconds from 1970";
        }
    } else if (const auto* array = value.getIf<DefaultsValue::Array>()) {
        for (const auto& element : *array) {
            if (auto why = whyNotStorable(element, depth + 1)) return why;
        }
    } else if (const auto* dictionary = value.getIf<DefaultsValue::Dictionary>()) {
        for (const auto& [key, member] : *dictionary) {
            if (auto why = whyNotStorable(member, depth + 1)) return why;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string encodeDefaultsFile(const DefaultsValue::Dictionary& values, const UnreadableMembers& unreadable) {
    Json object = Json::object();
    for (const auto& [key, text] : unreadable.texts)
        object[key] = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    for (const auto& [key, value] : values) {
        auto within = unreadable.within.find(key);
        object[key] = encode(value, within == unreadable.within.end() ? nullptr : &within->second);
    }
    // Texts are UTF-8 by convention; a stray invalid byte must not make the whole suite unwritable.
    return object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::expected<DefaultsFileContents, std::string> decodeDefaultsFile(std::string_view text) {
    auto document = platform::json::parse(text);
    if (!document) return std::unexpected("not JSON: " + document.error().description());
    if (!document->is_object()) return std::unexpected("not a JSON object");
    // The file's object is not itself a value: its members are the values of depth 1.
    DefaultsFileContents contents;
    Decoder decoder;
    auto values = decoder.members(*document, 1, &contents.unreadable);
    contents.values = std::move(*values);
    contents.problems = std::move(decoder.problems);
    return contents;
}

std::optional<std::string> whyNotStorable(const DefaultsValue& value) { return whyNotStorable(value, 1); }

UnreadableMembers unreadableKeptUnder(const UnreadableMembers& kept, const DefaultsValue& value) {
    UnreadableMembers result;
    const auto* dictionary = value.getIf<DefaultsValue::Dictionary>();
    if (!dictionary) return result;
    for (const auto& [key, text] : kept.texts) {
        if (!dictionary->contains(key)) result.texts.emplace(key, text);
    }
    for (const auto& [key, within] : kept.within) {
        auto member = dictionary->find(key);
        if (member == dictionary->end()) continue;
        auto inner = unreadableKeptUnder(within, member->second);
        if (!inner.empty()) result.within.emplace(key, std::move(inner));
    }
    return result;
}

}  // namespace platform
