/*
 * Builds a request from its recording and parses the body, leaving the JSON null when the body is
 * empty or malformed.
 */
#include "testbed/FakeBackendRequest.h"

namespace testbed {

FakeBackendRequest FakeBackendRequest::from(const RecordedRequest& recorded) {
    FakeBackendRequest request{recorded, nullptr};
    if (!recorded.body.empty()) {
        auto parsed = nlohmann::json::parse(recorded.body, nullptr, false);
        if (!parsed.is_discarded()) request.json = std::move(parsed);
    }
    return request;
}

}  // namespace testbed
