/*
 * Turns each failure case into the name, number and domain that a platform::Error carries. The
 * enumerator list, the switch in rawValue and the allCases array are kept in step by hand, so a
 * new case has to go into all three.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"
#include "platform/error/Error.h"

namespace gorvath {

// The provider's own failures. As a platform error: domain "Gorvath.GorvathError", the case's
// position as code, its name as text.
enum class GorvathError {
    // Order matters: the position is the error code, so a case inserted in the middle renumbers
    // those after it.
    parsingFileError,
    serverNotFoundWithSpecifiedRegion,
    failedToObtainConfig,
    failedToStopServer,
    failedToEncrypt,
    credentialNotFound,
    emptySelf,
};

constexpr std::string_view rawValue(GorvathError error) {
    switch (error) {
        case GorvathError::parsingFileError:
            return "parsingFileError";
        case GorvathError::serverNotFoundWithSpecifiedRegion:
            return "serverNotFoundWithSpecifiedRegion";
        case GorvathError::failedToObtainConfig:
            return "failedToObtainConfig";
        case GorvathError::failedToStopServer:
            return "failedToStopServer";
        case GorvathError::failedToEncrypt:
            return "failedToEncrypt";
        case GorvathError::credentialNotFound:
            return "credentialNotFound";
        case GorvathError::emptySelf:
            return "emptySelf";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; its text is then
    // empty.
    return {};
}

inline std::string description(GorvathError error) { return std::string(rawValue(error)); }

inline constexpr std::string_view kGorvathErrorDomain = "Gorvath.GorvathError";

}  // namespace gorvath

template <>
struct platform::RawValues<gorvath::GorvathError> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "GorvathError";
    // The array's size is deduced from this list, so a forgotten case still compiles and is merely
    // absent.
    static constexpr std::array allCases{
        gorvath::GorvathError::parsingFileError,  gorvath::GorvathError::serverNotFoundWithSpecifiedRegion,
        gorvath::GorvathError::failedToObtainConfig, gorvath::GorvathError::failedToStopServer,
        gorvath::GorvathError::failedToEncrypt,   gorvath::GorvathError::credentialNotFound,
        gorvath::GorvathError::emptySelf};
};

// Declared ahead of makeError, because a specialization must precede any use that would
// instantiate the general template.
template <>
struct platform::ErrorTraits<gorvath::GorvathError> {
    static std::string domain(gorvath::GorvathError) { return std::string(gorvath::kGorvathErrorDomain); }
    // Counts from zero: parsingFileError gives 0, credentialNotFound 5.
    static std::int64_t code(gorvath::GorvathError error) { return static_cast<std::int64_t>(error); }
    static std::string description(gorvath::GorvathError error) { return gorvath::description(error); }
};

namespace gorvath {

inline platform::Error makeError(GorvathError error) { return platform::Error::from(error); }

}  // namespace gorvath
