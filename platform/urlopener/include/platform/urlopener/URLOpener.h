#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/error/Error.h"

namespace platform {

// xdg-open's exit status, or why it could not be started.
using URLOpenResult = std::expected<int, Error>;
using URLOpenCompletion = std::function<void(URLOpenResult)>;

// Opens the address with the desktop's default program: xdg-open (its path found when the build
// was configured) with the address as its one argument, never through a shell. The completion
// runs once, on a queue of the process layer, when xdg-open has ended or could not start.
void openURL(const std::string& address, URLOpenCompletion completion);

}  // namespace platform
