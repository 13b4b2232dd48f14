#include "platform/json/Json.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace platform::json {
namespace {

// Builds the document as nlohmann's own parser does, but stops at the first container nested
// deeper than kMaxDocumentDepth, so that nothing recursive (copies, conversions, serialising,
// decoders) ever meets a deeper value. Linear in the text, iterative throughout.
class BoundedDocumentBuilder {
public:
    using Json = nlohmann::json;

    explicit BoundedDocumentBuilder(Json& document) : builder_(document, /*allow_exceptions=*/false) {}

    bool null() { return value(builder_.null()); }
    bool boolean(bool v) { return value(builder_.boolean(v)); }
    bool number_integer(Json::number_integer_t v) { return value(builder_.number_integer(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(builder_.number_unsigned(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t& text) {
        return value(builder_.number_float(v, text));
    }
    bool string(Json::string_t& v) { return value(builder_.string(v)); }
    bool binary(Json::binary_t& v) { return value(builder_.binary(v)); }

    bool start_object(std::size_t elements) { return enter(false) && builder_.start_object(elements); }
    bool key(Json::string_t& key) {
        levels_.back().key = key;
        return builder_.key(key);
    }
    bool end_object() { return leave() && builder_.end_object(); }
    bool start_array(std::size_t elements) { return enter(true) && builder_.start_array(elements); }
    bool end_array() { return leave() && builder_.end_array(); }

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
    struct Level {
        bool isArray;
        std::size_t index = 0;
        std::string key;
    };

    bool enter(bool isArray) {
        if (levels_.size() >= kMaxDocumentDepth) {
            error_ = DecodingError{
                DecodingErrorKind::dataCorrupted, path(),
                "The given data was nested deeper than " + std::to_string(kMaxDocumentDepth) + " levels."};
            return false;
        }
        levels_.push_back(Level{.isArray = isArray, .index = 0, .key = {}});
        return true;
    }

    bool leave() {
        levels_.pop_back();
        return value(true);
    }

    // A value ended: the next one in an array has the next index.
    bool value(bool accepted) {
        if (!levels_.empty() && levels_.back().isArray) ++levels_.back().index;
        return accepted;
    }

    // Where the next value goes, as the kit writes coding paths: "items[2].id".
    std::string path() const {
        std::string text;
        for (const Level& level : levels_) {
            if (level.isArray) {
                text.append("[").append(std::to_string(level.index)).append("]");
            } else {
                if (!text.empty()) text.push_back('.');
                text.append(level.key);
            }
        }
        return text;
    }

    nlohmann::detail::json_sax_dom_parser<Json> builder_;
    std::vector<Level> levels_;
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
