#pragma once

#include <optional>

#include "platform/error/Error.h"
#include "tavrin/ApplicationAlert.h"

namespace tavrin {

// What a failed backend call reported by a module tells the person. This machine without a
// network (no route, no name resolution) is "no internet"; a backend that took the connection
// and never answered, refused it or dropped it while the network works is "the service cannot be
// reached". An answer the backend did give (a refusal, a status, a body it could not read) raises
// no alert: the screen that asked says what went wrong.
std::optional<ApplicationAlert> networkFailureAlert(const platform::Error& error);

}  // namespace tavrin
