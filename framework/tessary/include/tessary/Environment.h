#pragma once

#include <string>

#include "tessary/ApplicationState.h"
#include "tessary/SessionState.h"

namespace tessary {

// Process-wide facts about the running application.
class Environment {
public:
    // The bundle's display name, else its name, else empty.
    static std::string applicationName();

    // Starts valid; any thread may read or update it.
    static ApplicationState applicationState();
    static void updateState(SessionState sessionState);
};

}  // namespace tessary
