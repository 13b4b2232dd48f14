#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "bedrune/Stopwatch.h"

namespace grelwin {

// Counts the helper's error texts that carry one phrase, in a window that begins at the first
// counted text; at `limit` texts within the window it runs `action` and starts afresh. Not
// guarded: its owner confines it to one queue.
struct WireguardErrorsCounter {
    enum class WireguardToolError { sendFailed, handshakeFailed };

    // The phrase each error is counted by.
    static std::string_view phrase(WireguardToolError error);

    int limit = 0;
    WireguardToolError error = WireguardToolError::sendFailed;
    std::function<void()> action;
    int counter = 0;
    // Seconds from the first counted text.
    double errorTTL = 0;
    // Running from the first counted text of a window; absent between windows. It reads the
    // timer service's clock, so a test's virtual clock moves the window.
    std::shared_ptr<bedrune::Stopwatch> stopwatch;

    // An elapsed window ends first, whatever the text; then a text with the phrase is counted.
    void count(std::string_view text);
    // Counter 0, no window; limit, phrase, window length and action stay.
    void reset();
};

}  // namespace grelwin
