#pragma once

#include <functional>
#include <optional>

#include "codrel/DataResponse.h"
#include "codrel/ResponseHandlers.h"

namespace codrel {

// Lets an executor hand the dispatcher a handler of envelopes while its caller receives the
// payload alone.
struct DataResponseWrapper {
    template <class T>
    using Handler = std::function<void(std::optional<T>, std::optional<HeaderFields>)>;

    // No handler gives no handler.
    template <class T>
    static Handler<DataResponse<T>> wrap(Handler<T> handler) {
        if (!handler) return {};
        return [handler = std::move(handler)](std::optional<DataResponse<T>> response,
                                              std::optional<HeaderFields> headers) {
            std::optional<T> data;
            if (response) data = std::move(response->data);
            handler(std::move(data), std::move(headers));
        };
    }
};

}  // namespace codrel
