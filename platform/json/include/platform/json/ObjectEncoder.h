#pragma once

#include <concepts>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/json/detail/CodingTraits.h"

namespace platform::json {

class ObjectEncoder;

// A record that encodes itself: `void encode(platform::json::ObjectEncoder& e) const`.
template <class T>
concept SelfEncoding = requires(const T& value, ObjectEncoder& encoder) {
    value.encode(encoder);
};

// The JSON form of a value: bool, integers, float, double, texts, nlohmann JSON values,
// SelfEncoding records, and std::optional (null when empty), std::shared_ptr (null when empty),
// std::vector and std::map<std::string, …> of these. Numbers are written as they are; `serialize`
// refuses the non-finite ones.
template <class T>
nlohmann::ordered_json toJSON(const T& value);

// Builds one JSON object with its members in the order they are written:
//
//     void encode(platform::json::ObjectEncoder& e) const {
//         e.field("region", region).field("port", port).field("config", config);
//     }
//
// An optional member is written only when it holds a value; `fieldOrNull` writes null instead,
// for records that say so.
class ObjectEncoder {
public:
    template <class T>
    ObjectEncoder& field(std::string_view key, const T& value) {
        if constexpr (detail::IsOptional<T>::value) {
            if (value) object_[std::string(key)] = toJSON(*value);
        } else {
            object_[std::string(key)] = toJSON(value);
        }
        return *this;
    }

    template <class T>
    ObjectEncoder& fieldOrNull(std::string_view key, const std::optional<T>& value) {
        object_[std::string(key)] = toJSON(value);
        return *this;
    }

    nlohmann::ordered_json take() && { return std::move(object_); }

private:
    nlohmann::ordered_json object_ = nlohmann::ordered_json::object();
};

template <class T>
nlohmann::ordered_json toJSON(const T& value) {
    if constexpr (std::same_as<T, nlohmann::ordered_json> || std::same_as<T, nlohmann::json>) {
        return nlohmann::ordered_json(value);
    } else if constexpr (std::same_as<T, bool> || detail::Integer<T> || std::floating_point<T>) {
        return nlohmann::ordered_json(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return nlohmann::ordered_json(std::string(std::string_view(value)));
    } else if constexpr (detail::IsOptional<T>::value || detail::IsSharedPtr<T>::value) {
        return value ? toJSON(*value) : nlohmann::ordered_json(nullptr);
    } else if constexpr (detail::IsVector<T>::value) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const auto& element : value) array.push_back(toJSON(element));
        return array;
    } else if constexpr (detail::IsStringMap<T>::value) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& [key, element] : value) object[key] = toJSON(element);
        return object;
    } else if constexpr (SelfEncoding<T>) {
        ObjectEncoder encoder;
        value.encode(encoder);
        return std::move(encoder).take();
    } else {
        static_assert(detail::kUnsupported<T>,
                      "not encodable: give the type an encode(ObjectEncoder&) const");
    }
}

}  // namespace platform::json
