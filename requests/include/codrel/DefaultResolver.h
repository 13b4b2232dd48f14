#pragma once

#include <optional>
#include <utility>

#include "codrel/CodrelError.h"
#include "codrel/ResponseHandlers.h"
#include "codrel/StatusCheck.h"
#include "platform/json/Json.h"
#include "platform/urlsession/HTTPURLResponse.h"

namespace codrel {

// Turns a finished task into one handler call: the status check first, then the body decoded
// as `T` for the success handler, or the error (with the error body decoded as `E` when the
// handler takes one) for the error handler.
class DefaultResolver {
public:
    using Response = std::optional<platform::HTTPURLResponse>;
    using TransportError = std::optional<platform::Error>;

    template <class T, class E>
    static void resolve(const std::optional<Bytes>& data, const Response& response,
                        const TransportError& error, const SuccessHandler<T>& successHandler,
                        const ErrorBodyHandler<E>& errorHandler) {
        // The body is decoded for every error, also for a transport error that came with bytes
        // and for a success body that did not decode.
        ErrorHandler withBody;
        if (errorHandler) {
            withBody = [&](platform::Error failure) {
                std::optional<HeaderFields> headers;
                if (response) headers = response->allHeaderFields();
                std::optional<E> body;
                if (data) {
                    if (auto decoded = platform::json::decode<E>(*data)) body = std::move(*decoded);
                }
                errorHandler(std::move(failure), std::move(body), std::move(headers));
            };
        }
        resolve<T>(data, response, error, successHandler, withBody);
    }

    template <class T>
    static void resolve(const std::optional<Bytes>& data, const Response& response,
                        const TransportError& error, const SuccessHandler<T>& successHandler,
                        const ErrorHandler& errorHandler) {
        auto checked = checkStatus(response, error);
        if (!checked) {
            if (errorHandler) errorHandler(std::move(checked.error()));
            return;
        }
        if (!data) {
            if (successHandler) successHandler(std::nullopt, checked->allHeaderFields());
            return;
        }
        auto decoded = platform::json::decode<T>(*data);
        if (!decoded) {
            // The decoder's own error stays inside: callers match on `decodeError`.
            if (errorHandler) errorHandler(CodrelError::decodeError().error());
            return;
        }
        if (successHandler) successHandler(std::move(*decoded), checked->allHeaderFields());
    }

    // No decoding: the bytes as received.
    static void resolveRaw(const std::optional<Bytes>& data, const Response& response,
                           const TransportError& error, const RawSuccessHandler& successHandler,
                           const ErrorHandler& errorHandler) {
        auto checked = checkStatus(response, error);
        if (!checked) {
            if (errorHandler) errorHandler(std::move(checked.error()));
            return;
        }
        if (successHandler) successHandler(data, checked->allHeaderFields());
    }
};

}  // namespace codrel
