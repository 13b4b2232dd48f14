/*
 * Looks up a recorded header without regard to case; the first match wins and a missing name gives
 * nullopt.
 */
#include "testbed/RecordedRequest.h"

#include <strings.h>

namespace testbed {

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    const std::string wanted(name);
    for (const auto& [field, value] : headers) {
        if (strcasecmp(field.c_str(), wanted.c_str()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace testbed
