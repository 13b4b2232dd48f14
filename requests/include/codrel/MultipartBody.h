#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "codrel/MultipartParameter.h"
#include "platform/error/Error.h"

namespace codrel {

inline constexpr std::string_view kMultipartErrorDomain = "Codrel.MultipartParameter";

// "Boundary-" and a new random (version 4) UUID in upper case; an error only when the random
// generator fails.
std::expected<std::string, platform::Error> makeBoundary();

// The form's parts in list order, then the closing delimiter. Names and file names go into the
// part headers without quotation marks, as receivers expect; one holding CR, LF, '"' or ';'
// would break or forge a header and is refused. A file that cannot be read fails the body with
// the read error.
std::expected<std::vector<std::uint8_t>, platform::Error> multipartBody(
    const std::vector<MultipartParameter>& parameters, std::string_view boundary);

}  // namespace codrel
