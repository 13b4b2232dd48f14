#pragma once

#include <expected>
#include <optional>

#include "platform/error/Error.h"
#include "platform/urlsession/HTTPURLResponse.h"

namespace codrel {

// Whether a finished task succeeded: a transport error passes on unchanged; otherwise the
// response must carry a known status of the success class (`unknown` for a number without a
// case, `withStatus` for a known code of another class); no response is `badResponse`.
std::expected<platform::HTTPURLResponse, platform::Error> checkStatus(
    const std::optional<platform::HTTPURLResponse>& response, const std::optional<platform::Error>& error);

}  // namespace codrel
