#pragma once

#include <optional>

#include "platform/error/Error.h"
#include "platform/urlsession/URLRequest.h"

namespace platform::detail {

// Refuses a request whose method or header fields would not stay what they say on the wire: a
// method or field name that is not an HTTP token, or a field value with CR, LF or NUL (either
// would end the field and start another one of the sender's choosing). The error names no
// value: a value may be a secret.
std::optional<Error> requestHeadFault(const URLRequest& request);

}  // namespace platform::detail
