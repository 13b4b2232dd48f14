/*
 * Adapts a handler that takes a list of errors to one that receives the whole ErrorShell.
 */
#include "codrel/ErrorWrapper.h"

namespace codrel {

ErrorWrapper::ShellHandler ErrorWrapper::wrap(Handler handler) {
    // An empty handler stays empty, so callers can still test for it.
    if (!handler) return {};
    return [handler = std::move(handler)](platform::Error error, std::optional<ErrorShell> shell,
                                          std::optional<HeaderFields> headers) {
        std::optional<std::vector<ErrorResponse>> errors;
        // A missing shell stays nullopt, distinct from a shell with an empty list.
        if (shell) errors = std::move(shell->errors);
        handler(std::move(error), std::move(errors), std::move(headers));
    };
}

}  // namespace codrel
