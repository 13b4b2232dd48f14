/*
 * Ends in a fatal error that names the request lacking a handler.
 */
#include "parlon/Request.h"

namespace parlon::detail {

void requestWithoutHandler(RequestId id) {
    platform::fatal("A request ran without an execution handler: " + id.description());
}

}  // namespace parlon::detail
