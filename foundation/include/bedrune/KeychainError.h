/*
 * Gives each keychain listing failure a text raw value and, separately, an error domain, number
 * and description. The text comes from a switch, the number from the case's position in the
 * enumeration, so reordering the cases changes codes and descriptions but not raw values.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"
#include "platform/error/Error.h"

namespace bedrune {

// Why the keychain listing failed.
enum class KeychainError { notFound, unexpected, emptyResults };

constexpr std::string_view rawValue(KeychainError error) {
    switch (error) {
        case KeychainError::notFound:
            return "notFound";
        case KeychainError::unexpected:
            return "unexpected";
        case KeychainError::emptyResults:
            return "emptyResults";
    }
    // Reached only by a value cast from outside the three cases; gives an empty text.
    return {};
}

inline constexpr std::string_view kKeychainErrorDomain = "bedrune::KeychainError";

}  // namespace bedrune

template <>
struct platform::RawValues<bedrune::KeychainError> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "KeychainError";
    // Kept by hand: a new case must be added here and to the switch in rawValue.
    static constexpr std::array allCases{bedrune::KeychainError::notFound, bedrune::KeychainError::unexpected,
                                         bedrune::KeychainError::emptyResults};
};

namespace platform {

// An error without a text of its own: the generic description of its domain and case number.
template <>
struct ErrorTraits<bedrune::KeychainError> {
    static std::string domain(bedrune::KeychainError) { return std::string(bedrune::kKeychainErrorDomain); }
    // Counts from 0, so emptyResults gives 2 and its description ends in "(bedrune::KeychainError
    // error 2.)".
    static std::int64_t code(bedrune::KeychainError error) { return static_cast<std::int64_t>(error); }
    static std::string description(bedrune::KeychainError error) {
        return "The operation couldn\u2019t be completed. (" + std::string(bedrune::kKeychainErrorDomain) +
               " error " + std::to_string(code(error)) + ".)";
    }
};

}  // namespace platform
