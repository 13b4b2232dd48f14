#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testbed {

// One request as a test server received it.
struct RecordedRequest {
    std::string method;
    // The request target as sent: path and query, percent-encoded.
    std::string target;
    // The path, percent-decoded.
    std::string path;
    // The query as sent (percent-encoded, without "?"); empty when there is none.
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The port the request came from: requests that travelled on one connection share it.
    int remotePort = 0;

    // The first field of that name, letter case ignored.
    std::optional<std::string> header(std::string_view name) const;
};

}  // namespace testbed
