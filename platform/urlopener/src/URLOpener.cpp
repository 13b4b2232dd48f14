#include "platform/urlopener/URLOpener.h"

#include <memory>
#include <utility>

#include "platform/process/ChildProcess.h"
#include "platform/process/SystemTools.h"

namespace platform {

void openURL(const std::string& address, URLOpenCompletion completion) {
    // Shared between the termination handler and the launch failure: exactly one of them runs.
    auto shared = std::make_shared<URLOpenCompletion>(std::move(completion));
    ProcessHandlers handlers;
    handlers.termination = [shared](int status) {
        if (*shared) (*shared)(status);
    };
    auto child = ChildProcess::spawn(ProcessLaunch{.path = std::string(xdgOpenPath()), .arguments = {address}},
                                     std::move(handlers));
    if (!child && *shared) (*shared)(std::unexpected(child.error()));
}

}  // namespace platform
