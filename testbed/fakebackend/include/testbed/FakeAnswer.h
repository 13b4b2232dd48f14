#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace testbed {

// One answer of the fake backend to a route.
struct FakeAnswer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // The value as a JSON body, typed application/json.
    static FakeAnswer json(const nlohmann::json& value, int status = 200);
};

}  // namespace testbed
