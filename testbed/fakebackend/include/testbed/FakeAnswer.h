#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace testbed {

// One answer of the fake backend to a route.
struct FakeAnswer {
    int status = 200;
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};
    // When not empty, the body goes out in these chunks and `body` is not used.
    std::vector<std::string> chunks{};
    // Close the connection after the chunks instead of ending the body.
    bool dropAfterChunks = false;
    // Never answer; the request hangs until the backend stops.
    bool hang = false;

    // The value as a JSON body, typed application/json.
    static FakeAnswer json(const nlohmann::json& value, int status = 200);
    // A connection lost in the middle of the answer: headers and a piece of the body, then the
    // connection closes.
    static FakeAnswer connectionLost();
    // No answer at all.
    static FakeAnswer noAnswer();
};

}  // namespace testbed
