/*
 * Chooses how a helper executable is run with root rights, and turns a stored byte form back into
 * a token. A process that is already root gets an elevator that runs the helper directly;
 * otherwise the work goes through pkexec if it can be executed, and with neither the caller gets
 * an error. Both elevators wait in platform::runToEnd under a time bound and report alike: true or
 * false for a helper that ran, an error when it could not be run.
 */
#include "helper/HelperAuthorization.h"

#include <unistd.h>

#include <chrono>
#include <optional>

#include "platform/describe/Describe.h"
#include "platform/process/RunToEnd.h"

namespace helper {

namespace {

// The installer is short; pkexec waits for a person typing a password.
constexpr auto kDirectBound = std::chrono::seconds(60);
constexpr auto kPkexecBound = std::chrono::minutes(5);

// Joins the lines with newlines, so {"a", "b"} becomes "a\nb" before it is described. An empty
// list leaves the optional unset, which keeps "no output" distinct from an empty line.
HelperAuthorizationError failure(const std::vector<std::string>& errorLines) {
    std::optional<std::string> text;
    for (const auto& line : errorLines) text = text ? *text + "\n" + line : line;
    return {.message = platform::debugDescribe(text)};
}

class DirectElevator : public Elevator {
public:
    std::expected<bool, HelperAuthorizationError> run(const std::filesystem::path& helperCopy,
                                                     const std::vector<std::string>& arguments) override {
        const auto result = platform::runToEnd({.path = helperCopy.string(), .arguments = arguments}, kDirectBound);
        if (!result) return std::unexpected(HelperAuthorizationError{.message = platform::debugDescribe(
                                                std::optional<std::string>(result.error().description()))});
        return result->succeeded();
    }
};

class PkexecElevator : public Elevator {
public:
    explicit PkexecElevator(std::filesystem::path pkexec) : pkexec_(std::move(pkexec)) {}

    std::expected<bool, HelperAuthorizationError> run(const std::filesystem::path& helperCopy,
                                                     const std::vector<std::string>& arguments) override {
        // pkexec takes the program to run as its first argument, so the helper's path goes ahead
        // of the helper's own arguments.
        std::vector<std::string> command{helperCopy.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto result = platform::runToEnd({.path = pkexec_.string(), .arguments = command}, kPkexecBound);
        if (!result) return std::unexpected(failure({result.error().description()}));
        // pkexec: 126 when the user dismissed the dialog or was not authorised, 127 without an agent.
        if (result->status == 126 || result->status == 127) return std::unexpected(failure(result->errorLines));
        return result->succeeded();
    }

private:
    const std::filesystem::path pkexec_;
};

}  // namespace

std::shared_ptr<Elevator> makeDirectElevator() { return std::make_shared<DirectElevator>(); }

std::shared_ptr<Elevator> makePkexecElevator(std::filesystem::path pkexec) {
    return std::make_shared<PkexecElevator>(std::move(pkexec));
}

std::expected<std::shared_ptr<Elevator>, HelperAuthorizationError> HelperAuthorization::createReference() {
    // Tested first, because root needs no password dialog and must not depend on pkexec being
    // installed.
    if (::geteuid() == 0) return makeDirectElevator();
    if (::access("/usr/bin/pkexec", X_OK) == 0) return makePkexecElevator();
    return std::unexpected(HelperAuthorizationError{.message = "nil"});
}

std::expected<HelperToken, HelperAuthorizationError> HelperAuthorization::reference(
    const std::vector<std::uint8_t>& externalForm) {
    HelperToken token{};
    // The token has a fixed size. A longer input would be copied past its end, and a shorter one
    // would leave trailing zero bytes that look like part of the token.
    if (externalForm.size() != token.size()) {
        return std::unexpected(HelperAuthorizationError{
            .message = platform::debugDescribe(std::optional<std::string>("The authorization is not 32 bytes long"))});
    }
    std::copy(externalForm.begin(), externalForm.end(), token.begin());
    return token;
}

}  // namespace helper
