#include "platform/json/Json.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::json {
namespace {

// Builds the document as nlohmann's own DOM parser does, but stops at the first container nested
// deeper than kMaxDocumentDepth, so that nothing recursive (copies, conversions, serialising,
// decoders) ever meets a deeper value. Linear in the text, iterative throughout. The path of a
// container too deep is read from the document itself (member names sit in its nodes, an array's
// index follows from its size), so building copies no member name beside the document's own.
class BoundedDocumentBuilder {
public:
    using Json = nlohmann::json;

    explicit BoundedDocumentBuilder(Json& document) : document_(document) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
    bool string(Json::string_t& v) { return value(v); }
    bool binary(Json::binary_t& v) { return value(std::move(v)); }

    bool start_object(std::size_t) { return enter(Json::value_t::object); }
    bool key(Json::string_t& key) {
        auto member = open_.back().container->get_ref<Json::object_t&>().try_emplace(key).first;
        open_.back().key = &member->first;
        member_ = &member->second;
        return true;
    }
    bool end_object() { return leave(); }
    bool start_array(std::size_t) { return enter(Json::value_t::array); }
    bool end_array() { return leave(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        // Only the position: the text around it may hold secrets.
        error_ =
            DecodingError{DecodingErrorKind::dataCorrupted, "",
                          "The given data was not valid JSON (at byte " + std::to_string(position) + ")."};
        return false;
    }

    // Why the document was not built; set whenever sax_parse gives false.
    const std::optional<DecodingError>& error() const { return error_; }

private:
    struct Open {
        Json* container;
        // An object's member being read; its node keeps the name.
        const std::string* key = nullptr;
    };

    // Where the next value goes: the document itself, an array's end, or the member just named.
    template <class Value>
    Json* place(Value&& v) {
        if (open_.empty()) {
            document_ = Json(std::forward<Value>(v));
            return &document_;
        }
        Json& container = *open_.back().container;
        if (container.is_array()) {
            auto& elements = container.get_ref<Json::array_t&>();
            elements.emplace_back(std::forward<Value>(v));
            return &elements.back();
        }
        *member_ = Json(std::forward<Value>(v));
        return member_;
    }

    template <class Value>
    bool value(Value&& v) {
        place(std::forward<Value>(v));
        return true;
    }

    bool enter(Json::value_t type) {
        if (open_.size() >= kMaxDocumentDepth) {
            error_ = DecodingError{
                DecodingErrorKind::dataCorrupted, path(),
                "The given data was nested deeper than " + std::to_string(kMaxDocumentDepth) + " levels."};
            return false;
        }
        open_.push_back(Open{.container = place(type)});
        return true;
    }

    bool leave() {
        open_.pop_back();
        return true;
    }

    // Where the next value goes, as the kit writes coding paths: "items[2].id". An array above
    // the innermost holds the open container as its last element.
    std::string path() const {
        std::string text;
        for (const Open& level : open_) {
            if (level.container->is_array()) {
                const std::size_t next = level.container->size() - (&level == &open_.back() ? 0 : 1);
                text.append("[").append(std::to_string(next)).append("]");
            } else {
                if (!text.empty()) text.push_back('.');
                text.append(*level.key);
            }
        }
        return text;
    }

    Json& document_;
    std::vector<Open> open_;
    Json* member_ = nullptr;
    std::optional<DecodingError> error_;
};

template <class Input>
std::expected<nlohmann::json, Error> parseInput(const Input& input) {
    nlohmann::json document;
    BoundedDocumentBuilder builder(document);
    try {
        if (nlohmann::json::sax_parse(input.begin(), input.end(), &builder)) return document;
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(Error::from(
            DecodingError{DecodingErrorKind::dataCorrupted, "", "The given data was not valid JSON."}));
    }
    return std::unexpected(Error::from(builder.error().value_or(
        DecodingError{DecodingErrorKind::dataCorrupted, "", "The given data was not valid JSON."})));
}

std::string_view nonFiniteName(double number) {
    if (std::isnan(number)) return "Double.nan";
    return number < 0 ? "-Double.infinity" : "Double.infinity";
}

// The first number JSON cannot carry, depth first in member order, with its path.
std::optional<EncodingError> findNonFinite(const nlohmann::ordered_json& value, const std::string& path) {
    if (value.is_number_float()) {
        double number = value.get<double>();
        if (std::isfinite(number)) return std::nullopt;
        return EncodingError{path,
                             "Unable to encode " + std::string(nonFiniteName(number)) + " directly in JSON."};
    }
    if (value.is_array()) {
        for (std::size_t index = 0; index < value.size(); ++index) {
            auto error = findNonFinite(value[index], path + "[" + std::to_string(index) + "]");
            if (error) return error;
        }
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            auto error = findNonFinite(member, path.empty() ? key : path + "." + key);
            if (error) return error;
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<nlohmann::json, Error> parse(std::string_view text) { return parseInput(text); }

std::expected<nlohmann::json, Error> parse(const std::vector<std::uint8_t>& bytes) {
    return parseInput(bytes);
}

std::expected<std::string, Error> serialize(const nlohmann::ordered_json& value, int indent) {
    if (auto error = findNonFinite(value, "")) return std::unexpected(Error::from(std::move(*error)));
    // Strict: a text that is not UTF-8 (an outside name passed through, say) fails here rather than
    // going out in a document no reader accepts.
    try {
        return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(Error::from(EncodingError{"", "A text is not valid UTF-8."}));
    }
}

}  // namespace platform::json
