/*
 * Wraps the session state as a value that can be compared and printed.
 */
#pragma once

#include <string>

#include "tessary/SessionState.h"

namespace tessary {

struct ApplicationState {
    SessionState sessionState = SessionState::valid;

    bool operator==(const ApplicationState&) const = default;
    std::string description() const {
        // Qualified because the member description() hides the free function.
        return "ApplicationState(sessionState: " + tessary::description(sessionState) + ")";
    }
};

}  // namespace tessary
