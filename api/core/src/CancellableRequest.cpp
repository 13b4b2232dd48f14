/*
 * Cancels the request's current task, if it has one.
 */
#include "parlon/CancellableRequest.h"

namespace parlon {

void CancellableRequest::cancelTask() const {
    if (const auto task = task_.get()) task->cancel();
}

}  // namespace parlon
