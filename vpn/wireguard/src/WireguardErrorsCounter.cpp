/*
 * Counts matching error texts inside a time window and fires an action when the limit is reached.
 */
#include "grelwin/WireguardErrorsCounter.h"

#include "bedrune/TimerServiceStopwatch.h"

namespace grelwin {

std::string_view WireguardErrorsCounter::phrase(WireguardToolError error) {
    switch (error) {
        case WireguardToolError::sendFailed:
            return "Failed to send data packet";
        case WireguardToolError::handshakeFailed:
            return "Failed to send handshake initiation";
    }
    return {};
}

void WireguardErrorsCounter::count(std::string_view text) {
    const double elapsed = stopwatch ? stopwatch->seconds() : 0;
    // With a 15 second window, a text at exactly 15.0 still belongs to it; at 15.1 the old count
    // is dropped and a matching text becomes number one of a new window.
    if (elapsed > errorTTL) reset();
    if (text.find(phrase(error)) == std::string_view::npos) return;
    if (!stopwatch) stopwatch = bedrune::TimerServiceStopwatch::create();
    ++counter;
    if (counter < limit) return;
    if (action) action();
    reset();
}

void WireguardErrorsCounter::reset() {
    stopwatch.reset();
    counter = 0;
}

}  // namespace grelwin
