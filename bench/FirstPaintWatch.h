#pragma once

// When another program's window appears on an X server, as the server sees it: mapped (the
// root's MapNotify) and first painted, the DAMAGE extension's report of the drawing after which the
// window, read back from the screen, holds more than one colour (the server's own fill at the map
// is one). It sees only the server: nothing of the program is changed or asked. The server must
// have no window manager and no other client drawing.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tavrin_bench {

class FirstPaintWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Moments {
        Clock::time_point mapped;
        Clock::time_point painted;
    };

    // Connects to `display` and watches the top-level windows made from then on.
    static std::expected<std::unique_ptr<FirstPaintWatch>, std::string> connect(const std::string& display);
    ~FirstPaintWatch();
    FirstPaintWatch(const FirstPaintWatch&) = delete;
    FirstPaintWatch& operator=(const FirstPaintWatch&) = delete;

    // Forgets what the server reported so far (after a round trip, so nothing of it is still on
    // its way): called before the program starts, once the one before it has ended.
    void forgetEarlier();
    // The first top-level window made since forgetEarlier(), mapped and then painted, within
    // `bound`; the failure when `ended` says its program is gone, or the bound passed.
    std::expected<Moments, std::string> await(std::chrono::milliseconds bound,
                                              const std::function<bool()>& ended);

private:
    struct Connection;
    explicit FirstPaintWatch(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace tavrin_bench
