/*
 * Turns the outcome of a request into a response or one error. The order matters: a transport
 * error wins over any response, and a code without an enumerator, such as 299, is unknown before
 * its category is asked.
 */
#include "codrel/StatusCheck.h"

#include "codrel/CodrelError.h"

namespace codrel {

std::expected<platform::HTTPURLResponse, platform::Error> checkStatus(
    const std::optional<platform::HTTPURLResponse>& response, const std::optional<platform::Error>& error) {
    if (error) return std::unexpected(*error);
    if (!response) return std::unexpected(CodrelError::badResponse().error());
    const auto status = httpStatusCode(response->statusCode());
    if (!status) return std::unexpected(CodrelError::unknown().error());
    if (category(*status) != HTTPStatusCategory::success)
        return std::unexpected(CodrelError::withStatus(*status).error());
    return *response;
}

}  // namespace codrel
