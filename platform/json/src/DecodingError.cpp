/*
 * Turns a decoding failure into one line of text: the name of its kind, then the coding path when
 * there is one, then the detail.
 */
#include "platform/json/DecodingError.h"

namespace platform::json {

std::string_view rawValue(DecodingErrorKind kind) {
    switch (kind) {
        case DecodingErrorKind::typeMismatch:
            return "typeMismatch";
        case DecodingErrorKind::valueNotFound:
            return "valueNotFound";
        case DecodingErrorKind::keyNotFound:
            return "keyNotFound";
        case DecodingErrorKind::dataCorrupted:
            return "dataCorrupted";
    }
    // Reached by a value outside the enumerators, such as one cast from another integer.
    return "dataCorrupted";
}

std::string DecodingError::description() const {
    std::string text(rawValue(kind));
    if (!codingPath.empty()) text.append(" at ").append(codingPath);
    return text.append(": ").append(debugDescription);
}

}  // namespace platform::json
