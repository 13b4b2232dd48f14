#pragma once

#include <functional>
#include <string>

#include "platform/urlopener/URLOpener.h"

namespace facetta {

// Hands an https address, or a "mailto:" text without control characters, to the desktop; any
// other address completes false unopened. The completion, true when the opener ended with 0,
// always arrives posted on the main queue, after `open` returned. The address is never logged.
void open(const std::string& address, std::function<void(bool)> completion = {});
// The same, the outcome dropped: Linux has no way to open without bringing the browser forward.
void openWithoutActivation(const std::string& address);

using URLOpenerFunction = std::function<void(const std::string&, platform::URLOpenCompletion)>;

// The process-wide opener (default `platform::openURL`); tests swap it.
URLOpenerFunction exchangeURLOpener(URLOpenerFunction opener);

}  // namespace facetta
