/*
 * Carries log texts two ways: generalLog sends one as a callback, and journal writes one to
 * standard error behind a fixed prefix. journal escapes line breaks and NUL, so each text stays
 * one line.
 */
#include "helpertool/HelperEvents.h"

#include <unistd.h>

#include "helper/protocol/Selectors.h"

namespace helpertool {

void HelperEvents::generalLog(const std::string& text) {
    send(helper::protocol::callbacks::generalLog, nlohmann::ordered_json::array({text}));
}

void journal(std::string_view text) {
    std::string line = "tavrin-helper: ";
    for (const char c : text) {
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\0') {
            line += "\\0";
        } else {
            line += c;
        }
    }
    line += '\n';
    // One write, so that lines of several threads never interleave.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace helpertool
