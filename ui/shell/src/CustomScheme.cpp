#include "facetta/CustomScheme.h"

#include <cctype>

namespace facetta {

bool isCustomSchemeURL(std::string_view text, CustomScheme scheme) {
    const std::string_view name = rawValue(scheme);
    if (text.size() <= name.size() || text[name.size()] != ':') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != name[i]) return false;
    }
    return true;
}

}  // namespace facetta
