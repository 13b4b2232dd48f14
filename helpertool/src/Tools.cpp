/*
 * Runs outside programs by the names that helper.conf maps to paths, so a program not listed there
 * is not run. Both ways in share run, which adds a fixed base environment and turns a failure to
 * run into text.
 */
#include "helpertool/Tools.h"

namespace helpertool {

std::expected<platform::ProcessResult, std::string> Tools::run(std::string_view program,
                                                               std::vector<std::string> arguments,
                                                               std::optional<std::string> input,
                                                               std::vector<std::string> environment,
                                                               std::chrono::milliseconds timeout) const {
    const auto path = config_.program(program);
    if (!path) return std::unexpected("helper.conf names no " + std::string(program));
    // These come ahead of the caller's entries. LC_ALL=C keeps program output untranslated, so
    // code that reads it does not depend on the machine's language.
    environment.insert(environment.begin(), {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"});
    auto result = platform::runToEnd({.path = path->string(),
                                      .arguments = std::move(arguments),
                                      .environment = std::move(environment),
                                      .standardInput = std::move(input)},
                                     timeout);
    // An error means there is no result at all; a program that ran and failed comes back as a
    // result, so callers must check succeeded() too, as succeeds does.
    if (!result) return std::unexpected(std::string(program) + " could not start: " + result.error().description());
    return std::move(*result);
}

bool Tools::succeeds(std::string_view program, std::vector<std::string> arguments, std::optional<std::string> input) const {
    const auto result = run(program, std::move(arguments), std::move(input));
    return result && result->succeeded();
}

}  // namespace helpertool
