/*
 * Gives the name of a session state as text; a value outside the named states yields an empty
 * string.
 */
#include "parlon/SessionServiceState.h"

namespace parlon {

std::string description(SessionServiceState state) {
    switch (state) {
        case SessionServiceState::sessionValid:
            return "sessionValid";
        case SessionServiceState::refreshFailed:
            return "refreshFailed";
        case SessionServiceState::forceInvalidate:
            return "forceInvalidate";
        case SessionServiceState::tokensInvalid:
            return "tokensInvalid";
    }
    return {};
}

}  // namespace parlon
