/*
 * Matches a URL's scheme without regard to ASCII case; testing the length first keeps the colon
 * lookup in range.
 */
#include "facetta/CustomScheme.h"

#include "platform/base/AsciiCase.h"

namespace facetta {

bool isCustomSchemeURL(std::string_view text, CustomScheme scheme) {
    const std::string_view name = rawValue(scheme);
    return text.size() > name.size() && text[name.size()] == ':' &&
           platform::equalsIgnoringASCIICase(text.substr(0, name.size()), name);
}

}  // namespace facetta
