#pragma once

#include <chrono>

namespace platform {

enum class KeychainUnlockPrompt {
    // A locked collection is an error.
    never,
    // A locked collection is unlocked through the Secret Service's prompt when a desktop session
    // (DISPLAY or WAYLAND_DISPLAY) can show it; otherwise it is an error.
    whereDesktop,
};

struct KeychainOptions {
    // Bound of each D-Bus call; the bus library's own default would be 25 seconds.
    std::chrono::milliseconds callTimeout = std::chrono::seconds(5);
    // Bound of an unlock prompt, which waits for the user.
    std::chrono::milliseconds promptTimeout = std::chrono::minutes(2);
    KeychainUnlockPrompt unlockPrompt = KeychainUnlockPrompt::whereDesktop;
};

}  // namespace platform
