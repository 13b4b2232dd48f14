/*
 * Builds the two connection events from a kind, a fixed name and keyed texts; both carry the
 * location, and a failure adds its message.
 */
#include "tessary/EngineEvent.h"

namespace tessary {

EngineEvent EngineEvent::connectionSuccess(const std::string& locationName) {
    return EngineEvent{Kind::connectionSuccess, kConnectionSuccessName, {{kLocationKey, locationName}}, {}};
}

EngineEvent EngineEvent::connectionFailure(const std::string& locationName, const std::string& message) {
    return EngineEvent{Kind::connectionFailure,
                       kConnectionFailureName,
                       {{kLocationKey, locationName}, {kMessageKey, message}},
                       {}};
}

}  // namespace tessary
