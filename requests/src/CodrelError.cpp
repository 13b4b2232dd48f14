/*
 * Turns an error's kind into a short text and wraps the error as a platform::Error.
 */
#include "codrel/CodrelError.h"

namespace codrel {

std::string CodrelError::text() const {
    switch (kind_) {
        case Kind::withStatus:
            // An error of this kind must carry a status, since status_ is read unchecked; notFound
            // gives "withStatus(notFound)".
            return "withStatus(" + std::string(name(*status_)) + ")";
        case Kind::networkConnectionLost:
            return "networkConnectionLost";
        case Kind::unknown:
            return "unknown";
        case Kind::malformedURL:
            return "malformedURL";
        case Kind::badResponse:
            return "badResponse";
        case Kind::decodeError:
            return "decodeError";
        case Kind::retry:
            return "retry";
    }
    return {};
}

platform::Error CodrelError::error() const { return platform::Error::from(*this); }

}  // namespace codrel
