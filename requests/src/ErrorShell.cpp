/*
 * Reads and writes the list of errors under the key "errors", which decoding requires.
 */
#include "codrel/ErrorShell.h"

namespace codrel {

ErrorShell ErrorShell::decode(const platform::json::DecodingContext& c) {
    return ErrorShell{.errors = c.requiredArray<ErrorResponse>("errors")};
}

void ErrorShell::encode(platform::json::ObjectEncoder& e) const { e.field("errors", errors); }

}  // namespace codrel
