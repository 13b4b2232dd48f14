#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "codrel/ResponseHandlers.h"
#include "parlon/RequestId.h"
#include "platform/error/Error.h"

namespace parlon {

// What the request manager tells about each request it runs, by the request's identity. The
// network engine implements it; its calls come on the thread where the answer arrived.
class RequestManagerDelegate {
public:
    // Ends a failed run once: with the recorded errors, or with the list given in their place.
    using FailHandler = std::function<void(std::optional<std::vector<platform::Error>>)>;

    virtual ~RequestManagerDelegate() = default;

    // Before anything else of an answer (none when there was no response).
    virtual void requestDidReceiveHeaders(const std::optional<codrel::HeaderFields>& headers, RequestId request) = 0;
    // The error as the executor reported it, before mapping. True when the delegate takes the
    // request over: it then runs the request again or calls the fail handler later.
    virtual bool handleFailure(const platform::Error& error, RequestId request, FailHandler failHandler) = 0;
    // After the caller's completion.
    virtual void requestDidFinish(RequestId request) = 0;
};

}  // namespace parlon
