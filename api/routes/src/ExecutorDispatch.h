#pragma once

#include <memory>
#include <string_view>

#include "codrel/DataResponse.h"
#include "codrel/DefaultDispatcher.h"
#include "codrel/ErrorShell.h"
#include "parlon/ExecutorHandlers.h"
#include "platform/error/Fatal.h"

namespace parlon::detail {

// One executor call: the route with the caller's handlers wrapped, so that the completion sees
// the envelope's payload and the error handler the error body's items. No retry, no mapping,
// no log line: the backend client core does those.
template <class T, class Route>
ExecutorTask send(const std::shared_ptr<codrel::DefaultDispatcher<Route>>& dispatcher, const Route& route,
                  ExecutorCompletion<T> completion, ExecutorErrorHandler errorHandler, std::string_view owner) {
    if (!dispatcher) platform::fatal(std::string(owner) + " has no dispatcher");
    return dispatcher->template dispatch<codrel::DataResponse<T>, codrel::ErrorShell>(
        route, codrel::DataResponseWrapper::wrap<T>(std::move(completion)),
        codrel::ErrorWrapper::wrap(std::move(errorHandler)));
}

}  // namespace parlon::detail
