/*
 * Adapts a handler of plain texts to one of decoded responses. An empty handler stays empty, so
 * callers can still test for it; headers pass through unchanged.
 */
#include "codrel/SuccessResponseWrapper.h"

namespace codrel {

SuccessResponseWrapper::ResponseHandler SuccessResponseWrapper::wrap(Handler handler) {
    if (!handler) return {};
    return [handler = std::move(handler)](std::optional<SuccessResponse> response,
                                          std::optional<HeaderFields> headers) {
        std::optional<std::vector<std::string>> data;
        if (response) data = std::move(response->data);
        handler(std::move(data), std::move(headers));
    };
}

}  // namespace codrel
