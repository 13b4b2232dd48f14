#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace bedrune {

// Why the keychain listing failed.
enum class KeychainError { notFound, unexpected, emptyResults };

inline constexpr std::array<KeychainError, 3> kKeychainErrorAllCases = {
    KeychainError::notFound, KeychainError::unexpected, KeychainError::emptyResults};

constexpr std::string_view rawValue(KeychainError error) {
    switch (error) {
        case KeychainError::notFound:
            return "notFound";
        case KeychainError::unexpected:
            return "unexpected";
        case KeychainError::emptyResults:
            return "emptyResults";
    }
    return {};
}

// Exactly the three raw texts.
constexpr std::optional<KeychainError> keychainErrorFromRaw(std::string_view text) {
    for (const auto error : kKeychainErrorAllCases) {
        if (rawValue(error) == text) return error;
    }
    return std::nullopt;
}

inline constexpr std::string_view kKeychainErrorDomain = "bedrune::KeychainError";

}  // namespace bedrune

namespace platform {

// An error without a text of its own: the generic description of its domain and case number.
template <>
struct ErrorTraits<bedrune::KeychainError> {
    static std::string domain(bedrune::KeychainError) { return std::string(bedrune::kKeychainErrorDomain); }
    static std::int64_t code(bedrune::KeychainError error) { return static_cast<std::int64_t>(error); }
    static std::string description(bedrune::KeychainError error) {
        return "The operation couldn\u2019t be completed. (" + std::string(bedrune::kKeychainErrorDomain) +
               " error " + std::to_string(code(error)) + ".)";
    }
};

}  // namespace platform
