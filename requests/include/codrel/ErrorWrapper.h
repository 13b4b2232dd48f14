#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "codrel/ErrorResponse.h"
#include "codrel/ErrorShell.h"
#include "codrel/ResponseHandlers.h"

namespace codrel {

// Hands the caller the error items of an error body instead of the body.
struct ErrorWrapper {
    using Handler = std::function<void(platform::Error, std::optional<std::vector<ErrorResponse>>,
                                       std::optional<HeaderFields>)>;
    using ShellHandler = ErrorBodyHandler<ErrorShell>;

    // No handler gives no handler; an empty list stays an empty list.
    static ShellHandler wrap(Handler handler);
};

}  // namespace codrel
