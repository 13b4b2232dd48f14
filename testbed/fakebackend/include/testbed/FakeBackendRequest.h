#pragma once

#include <nlohmann/json.hpp>

#include "testbed/RecordedRequest.h"

namespace testbed {

// A request the fake backend received, with its body parsed: null when the body is empty or not
// JSON.
struct FakeBackendRequest : RecordedRequest {
    nlohmann::json json;

    static FakeBackendRequest from(const RecordedRequest& recorded);
};

}  // namespace testbed
