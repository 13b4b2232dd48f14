#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/error/Error.h"

namespace helper {

// Why no administrator rights could be had: the tool's standard-error text in its optional
// debug form (Optional("…"), or nil when it said nothing).
struct HelperAuthorizationError {
    std::string message;
    std::string description() const { return message; }
};

// Runs the helper copy's installer as root, one command at a time; blocks until it ends.
class Elevator {
public:
    virtual ~Elevator() = default;
    // True when the installer succeeded; an error when it could not be run as root at all.
    virtual std::expected<bool, HelperAuthorizationError> run(const std::filesystem::path& helperCopy,
                                                             const std::vector<std::string>& arguments) = 0;
};

// The client already runs as root (tests, CI): the installer runs as its child.
std::shared_ptr<Elevator> makeDirectElevator();
// `pkexec <helper copy> …`: the desktop's polkit agent asks for an administrator's password.
std::shared_ptr<Elevator> makePkexecElevator(std::filesystem::path pkexec = "/usr/bin/pkexec");

// What the client holds to install or remove the helper: the running helper's 32-byte token, or
// an elevator.
using HelperToken = std::array<std::uint8_t, 32>;
using AuthorizationReference = std::variant<HelperToken, std::shared_ptr<Elevator>>;

class HelperAuthorization {
public:
    // An elevator this process can use: direct as root, else pkexec when installed.
    static std::expected<std::shared_ptr<Elevator>, HelperAuthorizationError> createReference();
    // The token from the helper's answer; an error unless it is exactly 32 bytes.
    static std::expected<HelperToken, HelperAuthorizationError> reference(const std::vector<std::uint8_t>& externalForm);
};

}  // namespace helper

template <>
struct platform::ErrorTraits<helper::HelperAuthorizationError> {
    static std::string domain(const helper::HelperAuthorizationError&) { return "helper.HelperAuthorizationError"; }
    static std::int64_t code(const helper::HelperAuthorizationError&) { return 0; }
    static std::string description(const helper::HelperAuthorizationError& error) { return error.message; }
};
