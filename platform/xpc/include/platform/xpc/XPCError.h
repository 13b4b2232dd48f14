#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace platform {

inline constexpr std::string_view kXPCErrorDomain = "platform.xpc";

// The connection failures a caller can see, with the codes of the platform's XPC errors.
enum class XPCErrorCode : std::int64_t {
    connectionInterrupted = 4097,  // the peer went away (or broke the protocol) after connecting
    connectionInvalid = 4099,      // no connection could be made, or it was invalidated
    replyInvalid = 4101,           // the peer answered the call with an error frame
};

Error xpcError(XPCErrorCode code);
// An error frame's message, as the caller's error.
Error xpcReplyError(std::string_view message);

}  // namespace platform
