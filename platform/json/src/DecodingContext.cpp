#include "platform/json/DecodingContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace platform::json {
namespace {

std::string_view found(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return "a boolean";
        case nlohmann::json::value_t::string:
            return "a string";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::object:
            return "a dictionary";
        default:
            return "a number";
    }
}

// Made only for a fault's description: every integer read would pay for it otherwise.
std::string integerName(bool isSigned, unsigned bits) {
    return (isSigned ? "Int" : "UInt") + std::to_string(bits);
}

std::string doesNotFit(const nlohmann::json& number, std::string_view typeName) {
    std::string text = "Parsed JSON number <" + number.dump() + "> does not fit in ";
    return text.append(typeName).append(".");
}

// The integral value of a finite double strictly between the bounds. Converting a double outside
// the range (or NaN) is undefined behaviour, and a fraction would be cut silently. A double on a
// bound is out: 2^63 and 2^64 lie beyond the types, and -2^63, though Int64.min, is also what every
// integer text below Int64.min parses to, so a double of it cannot be trusted (the exact text
// "-9223372036854775808" arrives as an integer, not a double).
template <class Integer>
std::optional<Integer> exactly(double number, double below, double above) {
    if (!(number > below && number < above) || std::trunc(number) != number) return std::nullopt;
    return static_cast<Integer>(number);
}

// A member name searched for in an object's map, compared as the map orders its keys (byte by
// byte, unsigned, then the shorter first) but inline: names are short and most differ at once.
struct MemberName {
    std::string_view text;

    static bool before(std::string_view left, std::string_view right) {
        const std::size_t common = std::min(left.size(), right.size());
        for (std::size_t index = 0; index < common; ++index) {
            const auto l = static_cast<unsigned char>(left[index]);
            const auto r = static_cast<unsigned char>(right[index]);
            if (l != r) return l < r;
        }
        return left.size() < right.size();
    }
    friend bool operator<(const std::string& key, MemberName name) { return before(key, name.text); }
    friend bool operator<(MemberName name, const std::string& key) { return before(name.text, key); }
};

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    const auto& members = object.get_ref<const nlohmann::json::object_t&>();
    auto it = members.find(MemberName{key});
    return it == members.end() ? nullptr : &it->second;
}

void failWrongType(const DecodingContext& context, std::string_view typeName) {
    const nlohmann::json& value = context.json();
    if (value.is_null()) {
        context.fail(DecodingErrorKind::valueNotFound,
                     "Expected " + std::string(typeName) + " value but found null instead.");
    } else {
        context.fail(DecodingErrorKind::typeMismatch, "Expected to decode " + std::string(typeName) +
                                                          " but found " + std::string(found(value)) +
                                                          " instead.");
    }
}

// Keeps the fault for a value of the wrong JSON type; true when the value has the right one.
// Reading a value as another type throws in nlohmann-json; the check makes it an error value.
bool expect(const DecodingContext& context, bool rightType, std::string_view typeName) {
    if (rightType) [[likely]]
        return true;
    failWrongType(context, typeName);
    return false;
}

}  // namespace

DecodingContext::DecodingContext(const nlohmann::json& value, detail::DecodingState& state)
    : value_(&value), state_(&state) {}

DecodingContext::DecodingContext(const DecodingContext& parent, std::string_view key,
                                 const nlohmann::json& value)
    : value_(&value), parent_(&parent), key_(key), depth_(parent.depth_ + 1), state_(parent.state_) {}

DecodingContext::DecodingContext(const DecodingContext& parent, std::size_t index,
                                 const nlohmann::json& value)
    : value_(&value), parent_(&parent), index_(index), depth_(parent.depth_ + 1), state_(parent.state_) {}

DecodingContext::DecodingContext(const DecodingContext& same, detail::DecodingState& state, Trial)
    : value_(same.value_),
      parent_(same.parent_),
      key_(same.key_),
      index_(same.index_),
      depth_(same.depth_),
      state_(&state) {}

std::string DecodingContext::codingPath() const {
    std::vector<const DecodingContext*> chain;
    for (const DecodingContext* context = this; context->parent_ != nullptr; context = context->parent_) {
        chain.push_back(context);
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->index_) {
            path.append("[").append(std::to_string(*(*it)->index_)).append("]");
        } else {
            if (!path.empty()) path.push_back('.');
            path.append((*it)->key_);
        }
    }
    return path;
}

void DecodingContext::fail(DecodingErrorKind kind, std::string debugDescription) const {
    if (failed()) return;
    state_->error = Error::from(DecodingError{kind, codingPath(), std::move(debugDescription)});
}

const nlohmann::json* DecodingContext::raw(std::string_view key) const {
    return value_->is_object() ? member(*value_, key) : nullptr;
}

const nlohmann::json* DecodingContext::objectValue() const {
    if (failed() || !expect(*this, value_->is_object(), "Dictionary<String, Any>")) return nullptr;
    return value_;
}

const nlohmann::json* DecodingContext::arrayValue() const {
    if (failed() || !expect(*this, value_->is_array(), "Array<Any>")) return nullptr;
    return value_;
}

const nlohmann::json* DecodingContext::lookUp(std::string_view key, bool isRequired) const {
    const nlohmann::json* object = objectValue();
    if (object == nullptr) return nullptr;
    if (const nlohmann::json* found = member(*object, key)) return found;
    if (isRequired) {
        // The path names the missing member itself.
        DecodingContext absent(*this, key, *value_);
        absent.fail(DecodingErrorKind::keyNotFound,
                    "No value associated with key \"" + std::string(key) + "\".");
    }
    return nullptr;
}

void DecodingContext::failTooDeep() const {
    fail(DecodingErrorKind::dataCorrupted,
         "The value is nested deeper than " + std::to_string(state_->maxDepth) + " levels.");
}

bool DecodingContext::readBool() const {
    if (!expect(*this, value_->is_boolean(), "Bool")) return false;
    return value_->get<bool>();
}

std::string DecodingContext::readString() const {
    if (!expect(*this, value_->is_string(), "String")) return {};
    return value_->get_ref<const std::string&>();
}

double DecodingContext::readDouble() const {
    if (!expect(*this, value_->is_number(), "Double")) return 0;
    return value_->get<double>();
}

float DecodingContext::readFloat() const {
    if (!expect(*this, value_->is_number(), "Float")) return 0;
    double number = value_->get<double>();
    // Narrowing a double beyond float's range is undefined behaviour.
    if (std::fabs(number) > std::numeric_limits<float>::max()) {
        fail(DecodingErrorKind::dataCorrupted, doesNotFit(*value_, "Float"));
        return 0;
    }
    return static_cast<float>(number);
}

std::int64_t DecodingContext::readSigned(unsigned bits) const {
    if (!value_->is_number()) {
        failWrongType(*this, integerName(true, bits));
        return 0;
    }
    const std::int64_t high =
        bits >= 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
    const std::int64_t low = -high - 1;
    std::optional<std::int64_t> number;
    if (value_->is_number_integer() && !value_->is_number_unsigned()) {
        number = value_->get<std::int64_t>();
    } else if (value_->is_number_unsigned()) {
        auto unsignedNumber = value_->get<std::uint64_t>();
        // A larger value would turn negative in the cast.
        if (unsignedNumber <= static_cast<std::uint64_t>(high))
            number = static_cast<std::int64_t>(unsignedNumber);
    } else {
        number = exactly<std::int64_t>(value_->get<double>(), -0x1p63, 0x1p63);
    }
    // Out of range, the narrowing cast in value() would wrap to another number.
    if (!number || *number < low || *number > high) {
        fail(DecodingErrorKind::dataCorrupted, doesNotFit(*value_, integerName(true, bits)));
        return 0;
    }
    return *number;
}

std::uint64_t DecodingContext::readUnsigned(unsigned bits) const {
    if (!value_->is_number()) {
        failWrongType(*this, integerName(false, bits));
        return 0;
    }
    const std::uint64_t high =
        bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    std::optional<std::uint64_t> number;
    if (value_->is_number_unsigned()) {
        number = value_->get<std::uint64_t>();
    } else if (value_->is_number_integer()) {
        auto signedNumber = value_->get<std::int64_t>();
        // A negative value would wrap to a huge one.
        if (signedNumber >= 0) number = static_cast<std::uint64_t>(signedNumber);
    } else {
        number = exactly<std::uint64_t>(value_->get<double>(), -1, 0x1p64);
    }
    // Out of range, the narrowing cast in value() would wrap to another number.
    if (!number || *number > high) {
        fail(DecodingErrorKind::dataCorrupted, doesNotFit(*value_, integerName(false, bits)));
        return 0;
    }
    return *number;
}

}  // namespace platform::json
