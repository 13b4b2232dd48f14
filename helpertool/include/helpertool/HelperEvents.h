#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace helpertool {

// Where the helper's callbacks go: every connected client.
class HelperEvents {
public:
    virtual ~HelperEvents() = default;

    virtual void send(std::string_view selector, nlohmann::ordered_json arguments) = 0;

    // One "generalLog:" line.
    void generalLog(const std::string& text);
};

// One line on standard error (the journal under systemd), CR and LF escaped so that a value
// cannot forge a line.
void journal(std::string_view text);

}  // namespace helpertool
