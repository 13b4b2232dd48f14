#include "platform/json/Json.h"

#include <cmath>
#include <optional>

namespace platform::json {
namespace {

template <class Input>
std::expected<nlohmann::json, Error> parseInput(const Input& input) {
    try {
        return nlohmann::json::parse(input.begin(), input.end());
    } catch (const nlohmann::json::parse_error& error) {
        // Only the position: the text around it may hold secrets.
        return std::unexpected(Error::from(DecodingError{
            DecodingErrorKind::dataCorrupted, "",
            "The given data was not valid JSON (at byte " + std::to_string(error.byte) + ")."}));
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(Error::from(
            DecodingError{DecodingErrorKind::dataCorrupted, "", "The given data was not valid JSON."}));
    }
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
