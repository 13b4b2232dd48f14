#include "platform/error/Error.h"

#include <cstring>

namespace platform {

Error Error::posix(int errorNumber) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return Error(std::string(kPOSIXErrorDomain), errorNumber, text);
}

}  // namespace platform
