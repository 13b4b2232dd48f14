#pragma once

#include <string>
#include <vector>

#include "helpertool/HelperEvents.h"

namespace helpertool::testing {

// The callbacks the helper would send, as "<selector> <arguments>" lines.
class RecordingEvents : public HelperEvents {
public:
    void send(std::string_view selector, nlohmann::ordered_json arguments) override {
        sent.push_back(std::string(selector) + " " + arguments.dump());
    }
    std::vector<std::string> sent;
};

}  // namespace helpertool::testing
