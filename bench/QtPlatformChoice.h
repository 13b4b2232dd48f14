#pragma once

// Benchmarks that paint run where there is no display too (a build machine, a shell over ssh):
// without one, and unless the caller chose a platform, Qt draws offscreen.
#include <cstdlib>
#include <string_view>

inline void drawOffscreenWithoutDisplay() {
    auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr || std::string_view(value).empty();
    };
    if (unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}
