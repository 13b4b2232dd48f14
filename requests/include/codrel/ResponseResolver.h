#pragma once

#include <concepts>
#include <optional>

#include "codrel/ResponseHandlers.h"
#include "platform/urlsession/HTTPURLResponse.h"

namespace codrel {

// A resolver of finished tasks, by type-level operations for a given success type `T` and
// error body `E` (see `DefaultResolver`).
template <class R, class T, class E>
concept ResponseResolver = requires(const std::optional<Bytes>& data,
                                    const std::optional<platform::HTTPURLResponse>& response,
                                    const std::optional<platform::Error>& error,
                                    const SuccessHandler<T>& success,
                                    const ErrorBodyHandler<E>& errorWithBody,
                                    const ErrorHandler& plainError) {
    R::template resolve<T, E>(data, response, error, success, errorWithBody);
    R::template resolve<T>(data, response, error, success, plainError);
};

}  // namespace codrel
