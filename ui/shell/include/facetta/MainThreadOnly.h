#pragma once

#include <string>
#include <string_view>

#include "platform/dispatch/MainLoop.h"
#include "platform/error/Fatal.h"

namespace facetta {

// Stops the program, naming what was touched ("Type.member"), unless called on the main thread:
// the interface's view models and managers live on that thread alone.
inline void requireMainThread(std::string_view what) {
    if (!platform::MainLoop::isMainThread())
        platform::fatal("UI touched off the main thread: " + std::string(what));
}

}  // namespace facetta
