#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error/Error.h"
#include "platform/json/DecodingError.h"
#include "platform/json/detail/CodingTraits.h"

namespace platform::json {

// Deep enough for every model, shallow enough that hostile nesting cannot exhaust the stack.
inline constexpr std::size_t kDefaultMaxDepth = 128;

class DecodingContext;

// A record that decodes itself: `static Item decode(const platform::json::DecodingContext&)`.
template <class T>
concept SelfDecoding = requires(const DecodingContext& context) {
    { T::decode(context) } -> std::convertible_to<T>;
};

// A function that decodes one value from its context: for enumerations and types of other layers,
// which cannot carry a static `decode`. Its result must be default-constructible, because a read
// after the first fault returns a default value.
template <class F>
concept DecodeFunction = std::invocable<F&, const DecodingContext&> &&
    std::default_initializable<std::remove_cvref_t<std::invoke_result_t<F&, const DecodingContext&>>>;

// A reference-type record decoded into a shared pointer: `static std::shared_ptr<R> decode(…)`.
template <class P>
concept SharedDecoding = detail::IsSharedPtr<P>::value && requires(const DecodingContext& context) {
    { P::element_type::decode(context) } -> std::convertible_to<P>;
};

template <class F>
using DecodedType = std::remove_cvref_t<std::invoke_result_t<F&, const DecodingContext&>>;

namespace detail {

struct DecodingState {
    std::size_t maxDepth;
    std::optional<Error> error;
};

}  // namespace detail

// One JSON value on its coding path. A record's decoder reads its members in declaration order;
// the first fault is kept with its path, and every read after it returns a default value at once,
// so a decoder never checks between reads. `decode` and `decodeWith` (Json.h) turn the kept fault
// into the result's error.
//
//     static Item decode(const platform::json::DecodingContext& c) {
//         return Item{
//             .id = c.required<std::int64_t>("id"),
//             .name = c.optional<std::string>("name"),
//             .parts = c.requiredArray<Part>("parts"),
//         };
//     }
//
// Braced initialisers run in order, function arguments do not: build records with braces, or one
// statement per member, so that the fault reported is the first member's.
//
// Rules: a required member that is absent is keyNotFound, one that is null valueNotFound; an
// optional member that is absent or null gives nullopt; a member of the wrong JSON type is
// typeMismatch, optional or not. Integers come only from integral numbers within the type's range
// (a boolean or text is typeMismatch, 1.5 or 1e30 dataCorrupted: the number does not fit); doubles
// from any number; texts only from strings; Booleans only from Booleans. Unknown members are
// ignored. A record that reads no member accepts any value, null included.
//
// Decodable types: bool, integers, float, double, std::string, nlohmann::json (the raw value, null
// included), SelfDecoding records, std::shared_ptr<R> where `R::decode` gives one, and
// std::optional, std::vector and std::map<std::string, …> of decodable types.
//
// A context lives only while the decoder it is handed to runs; never keep one.
class DecodingContext {
public:
    DecodingContext(const nlohmann::json& value, detail::DecodingState& state);
    DecodingContext(const DecodingContext&) = delete;
    DecodingContext& operator=(const DecodingContext&) = delete;

    // Members of this object.
    template <class T>
    T required(std::string_view key) const {
        return required(key, [](const DecodingContext& member) { return member.value<T>(); });
    }
    template <DecodeFunction F>
    DecodedType<F> required(std::string_view key, F&& decode) const {
        return decodeMember<DecodedType<F>>(key, true, decode);
    }

    template <class T>
    std::optional<T> optional(std::string_view key) const {
        return optional(key, [](const DecodingContext& member) { return member.value<T>(); });
    }
    template <DecodeFunction F>
    std::optional<DecodedType<F>> optional(std::string_view key, F&& decode) const {
        return decodeMember<std::optional<DecodedType<F>>>(key, false, decode);
    }

    template <class T>
    std::vector<T> requiredArray(std::string_view key) const {
        return required<std::vector<T>>(key);
    }
    template <DecodeFunction F>
    std::vector<DecodedType<F>> requiredArray(std::string_view key, F&& decode) const {
        return required(key, [&decode](const DecodingContext& member) { return member.elements(decode); });
    }

    template <class T>
    std::optional<std::vector<T>> optionalArray(std::string_view key) const {
        return optional<std::vector<T>>(key);
    }
    template <DecodeFunction F>
    std::optional<std::vector<DecodedType<F>>> optionalArray(std::string_view key, F&& decode) const {
        return optional(key, [&decode](const DecodingContext& member) { return member.elements(decode); });
    }

    // A required member read on trial, for records that tolerate a faulty member: its fault is
    // returned, not kept. After an earlier fault it returns that one.
    template <class T>
    std::expected<T, Error> attempt(std::string_view key) const;

    // The member as it stands; null when this value is not an object or has no such member.
    const nlohmann::json* raw(std::string_view key) const;

    // This value itself, as any decodable type.
    template <class T>
    T value() const;

    // This value as an array, each element read by `decode`.
    template <DecodeFunction F>
    std::vector<DecodedType<F>> elements(F&& decode) const;

    const nlohmann::json& json() const { return *value_; }

    // "data.items[2].id"; empty for the document itself.
    std::string codingPath() const;

    // Keeps a fault of this value (a raw value outside its enumeration, say) unless one is kept.
    void fail(DecodingErrorKind kind, std::string debugDescription) const;
    bool failed() const { return state_->error.has_value(); }

private:
    struct Trial {};

    DecodingContext(const DecodingContext& parent, std::string_view key, const nlohmann::json& value);
    DecodingContext(const DecodingContext& parent, std::size_t index, const nlohmann::json& value);
    DecodingContext(const DecodingContext& same, detail::DecodingState& state, Trial);

    // The object's member for `key`, or null when there is nothing to decode (a fault is kept
    // where one applies: not an object, or a required member absent).
    const nlohmann::json* lookUp(std::string_view key, bool isRequired) const;
    const nlohmann::json* objectValue() const;
    const nlohmann::json* arrayValue() const;
    // False, with a fault kept, when this value lies deeper than the guard allows.
    bool withinDepth() const {
        if (failed()) return false;
        // Deeper nesting would let a hostile document recurse the decoders until the stack runs out.
        if (depth_ <= state_->maxDepth) return true;
        failTooDeep();
        return false;
    }
    void failTooDeep() const;

    bool readBool() const;
    std::int64_t readSigned(unsigned bits) const;
    std::uint64_t readUnsigned(unsigned bits) const;
    double readDouble() const;
    float readFloat() const;
    std::string readString() const;

    // A member decoded into `Result`, the decoded type itself or an optional of it, empty when the
    // member is absent, null where optional, or too deep. A required record is decoded straight
    // into the result, never through an optional: it is moved once less.
    template <class Result, DecodeFunction F>
    Result decodeMember(std::string_view key, bool isRequired, F& decode) const {
        const nlohmann::json* member = lookUp(key, isRequired);
        if (member == nullptr || (!isRequired && member->is_null())) return {};
        DecodingContext child(*this, key, *member);
        if (!child.withinDepth()) return {};
        return std::invoke(decode, std::as_const(child));
    }
    template <class T>
    std::map<std::string, T> entries() const;

    const nlohmann::json* value_;
    const DecodingContext* parent_ = nullptr;
    std::string_view key_;
    std::optional<std::size_t> index_;
    std::size_t depth_ = 0;
    detail::DecodingState* state_;
};

template <DecodeFunction F>
std::vector<DecodedType<F>> DecodingContext::elements(F&& decode) const {
    std::vector<DecodedType<F>> result;
    const nlohmann::json* array = arrayValue();
    if (array == nullptr) return result;
    const auto& items = array->get_ref<const nlohmann::json::array_t&>();
    result.reserve(items.size());
    for (std::size_t index = 0; index < items.size() && !failed(); ++index) {
        DecodingContext child(*this, index, items[index]);
        if (!child.withinDepth()) break;
        result.push_back(std::invoke(decode, std::as_const(child)));
    }
    return result;
}

template <class T>
std::map<std::string, T> DecodingContext::entries() const {
    std::map<std::string, T> result;
    const nlohmann::json* object = objectValue();
    if (object == nullptr) return result;
    for (auto it = object->begin(); it != object->end() && !failed(); ++it) {
        DecodingContext child(*this, std::string_view(it.key()), it.value());
        if (!child.withinDepth()) break;
        result.emplace(it.key(), child.value<T>());
    }
    return result;
}

template <class T>
T DecodingContext::value() const {
    if (failed()) return T{};
    if constexpr (std::same_as<T, bool>) {
        return readBool();
    } else if constexpr (detail::Integer<T>) {
        constexpr unsigned bits = sizeof(T) * 8;
        if constexpr (std::is_signed_v<T>) {
            return static_cast<T>(readSigned(bits));
        } else {
            return static_cast<T>(readUnsigned(bits));
        }
    } else if constexpr (std::same_as<T, double>) {
        return readDouble();
    } else if constexpr (std::same_as<T, float>) {
        return readFloat();
    } else if constexpr (std::same_as<T, std::string>) {
        return readString();
    } else if constexpr (std::same_as<T, nlohmann::json>) {
        return *value_;
    } else if constexpr (detail::IsOptional<T>::value) {
        if (value_->is_null()) return std::nullopt;
        return value<typename T::value_type>();
    } else if constexpr (detail::IsVector<T>::value) {
        return elements(
            [](const DecodingContext& element) { return element.value<typename T::value_type>(); });
    } else if constexpr (detail::IsStringMap<T>::value) {
        return entries<typename T::mapped_type>();
    } else if constexpr (SharedDecoding<T>) {
        return T::element_type::decode(*this);
    } else if constexpr (SelfDecoding<T>) {
        return T::decode(*this);
    } else {
        static_assert(detail::kUnsupported<T>,
                      "not decodable: give the type a static decode(const DecodingContext&)");
    }
}

template <class T>
std::expected<T, Error> DecodingContext::attempt(std::string_view key) const {
    if (failed()) return std::unexpected(*state_->error);
    detail::DecodingState trial{state_->maxDepth, std::nullopt};
    DecodingContext shadow(*this, trial, Trial{});
    T result = shadow.required<T>(key);
    if (trial.error) return std::unexpected(std::move(*trial.error));
    return result;
}

}  // namespace platform::json
