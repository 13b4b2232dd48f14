/*
 * Formats an encoding failure as one line, leaving out " at " when the path is empty.
 */
#include "platform/json/EncodingError.h"

namespace platform::json {

std::string EncodingError::description() const {
    std::string text = "invalidValue";
    if (!codingPath.empty()) text.append(" at ").append(codingPath);
    return text.append(": ").append(debugDescription);
}

}  // namespace platform::json
