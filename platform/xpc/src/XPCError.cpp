/*
 * Builds the errors reported under kXPCErrorDomain: the enum's numeric value becomes the code and
 * a short text the description.
 */
#include "platform/xpc/XPCError.h"

namespace platform {

Error xpcError(XPCErrorCode code) {
    switch (code) {
        case XPCErrorCode::connectionInterrupted:
            return Error(std::string(kXPCErrorDomain), static_cast<std::int64_t>(code), "Connection interrupted");
        case XPCErrorCode::connectionInvalid:
            return Error(std::string(kXPCErrorDomain), static_cast<std::int64_t>(code), "Connection invalid");
        case XPCErrorCode::replyInvalid:
            break;
    }
    // Reached by replyInvalid through its break, and by a value outside the enum, so no path
    // leaves without an error.
    return Error(std::string(kXPCErrorDomain), static_cast<std::int64_t>(code), "Reply invalid");
}

// Shares domain and code with xpcError(replyInvalid); only the text tells the two apart.
Error xpcReplyError(std::string_view message) {
    return Error(std::string(kXPCErrorDomain), static_cast<std::int64_t>(XPCErrorCode::replyInvalid),
                 "Reply invalid: " + std::string(message));
}

}  // namespace platform
