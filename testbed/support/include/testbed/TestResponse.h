#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testbed {

// What a test server's handler answers.
struct TestResponse {
    int status = 200;
    // Sent with these spellings; "Content-Type" here sets the body's type (by default
    // application/octet-stream, which cpp-httplib never compresses).
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    // When not empty, the body goes out in chunked encoding, one write per chunk; `body` is
    // not used.
    std::vector<std::string> chunks{};
    // Runs on the server's thread before chunk `index` is written, and once more with
    // `chunks.size()` before the end: a test can hold a chunk back until the client saw the
    // previous one.
    std::function<void(std::size_t index)> beforeChunk{};
    // Close the connection after the chunks instead of ending the body: a lost connection.
    bool dropAfterChunks = false;
    // Never answer; the handler returns only when the server stops.
    bool hang = false;
};

}  // namespace testbed
