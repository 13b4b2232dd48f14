#pragma once

#include "parlon/RequestId.h"

namespace parlon {

// Cancels a request by the identity its operation returned: its running task is cancelled and
// the request forgotten. The completion still runs once, with the cancellation failure. An
// identity that is unknown or finished changes nothing.
class RequestsCancellable {
public:
    virtual ~RequestsCancellable() = default;

    virtual void cancel(RequestId request) = 0;
};

}  // namespace parlon
