/*
 * Builds common answers by setting just the fields that differ from the defaults.
 */
#include "testbed/FakeAnswer.h"

namespace testbed {

FakeAnswer FakeAnswer::json(const nlohmann::json& value, int status) {
    return FakeAnswer{
        .status = status, .body = value.dump(), .headers = {{"Content-Type", "application/json"}}};
}

FakeAnswer FakeAnswer::connectionLost() {
    return FakeAnswer{.status = 200,
                      .headers = {{"Content-Type", "application/json"}},
                      .chunks = {R"({"success":true,"da)"},
                      .dropAfterChunks = true};
}

FakeAnswer FakeAnswer::noAnswer() { return FakeAnswer{.hang = true}; }

}  // namespace testbed
