/*
 * Turns a WLANError into the name of its enumerator; a value outside the three gives an empty
 * text.
 */
#include "skyvet/WLANError.h"

namespace skyvet {

std::string description(WLANError error) {
    switch (error) {
        case WLANError::emptyIdentifier:
            return "emptyIdentifier";
        case WLANError::noInterface:
            return "noInterface";
        case WLANError::noCacheResults:
            return "noCacheResults";
    }
    return {};
}

}  // namespace skyvet
