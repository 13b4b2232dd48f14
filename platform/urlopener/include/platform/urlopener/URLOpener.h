#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/error/Error.h"

namespace platform {

// 0 when the address was handed over (the portal took it, or xdg-open ended with 0), xdg-open's
// exit status otherwise, or why it could not be handed over.
using URLOpenResult = std::expected<int, Error>;
using URLOpenCompletion = std::function<void(URLOpenResult)>;

// Opens the address with the desktop's default program, without blocking the caller. Where the
// desktop portal (org.freedesktop.portal.Desktop) is on the session bus, the address goes to its
// OpenURI over the bus, so that it never shows on a command line, which every local user can
// read in /proc (it may carry a one-time token); the portal's refusal is the outcome then. Without
// the portal, xdg-open (its path found when the build was configured) gets the address as its one
// argument, never through a shell. The completion runs once, on a queue of the opener or of the
// process layer.
void openURL(const std::string& address, URLOpenCompletion completion);

}  // namespace platform
