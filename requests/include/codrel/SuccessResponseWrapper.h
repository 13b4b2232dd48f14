#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codrel/ResponseHandlers.h"
#include "codrel/SuccessResponse.h"

namespace codrel {

// Hands the caller the texts of a `SuccessResponse` body.
struct SuccessResponseWrapper {
    using Handler = std::function<void(std::optional<std::vector<std::string>>, std::optional<HeaderFields>)>;
    using ResponseHandler = std::function<void(std::optional<SuccessResponse>, std::optional<HeaderFields>)>;

    // No handler gives no handler.
    static ResponseHandler wrap(Handler handler);
};

}  // namespace codrel
