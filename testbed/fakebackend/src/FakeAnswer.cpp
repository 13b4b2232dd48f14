#include "testbed/FakeAnswer.h"

namespace testbed {

FakeAnswer FakeAnswer::json(const nlohmann::json& value, int status) {
    return FakeAnswer{
        .status = status, .body = value.dump(), .headers = {{"Content-Type", "application/json"}}};
}

}  // namespace testbed
