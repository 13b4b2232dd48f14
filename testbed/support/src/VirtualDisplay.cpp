#include "testbed/VirtualDisplay.h"

#include <fcntl.h>
#include <unistd.h>

#include "testbed/FirstLine.h"

namespace testbed {

std::expected<VirtualDisplay, std::string> startVirtualDisplay(const VirtualDisplayOptions& options) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected("no pipe for Xvfb's display number");
    const std::string screen =
        std::to_string(VirtualDisplay::kWidth) + "x" + std::to_string(VirtualDisplay::kHeight) + "x24";
    // Never reset: by default the server resets whenever its last client leaves, and refuses the
    // connections that come meanwhile (a probe or an xdotool call ending just before the client
    // under test connects).
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3",   "-screen",  "0",
                                          screen, "-nolisten",  "tcp", "-noreset"};
    if (!options.sharedFile) arguments.insert(arguments.end(), {"-nolisten", "unix"});
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
    auto server = ChildProcess::spawn(
        {.arguments = std::move(arguments), .environment = environmentWith({}), .extraDescriptor = ends[1]});
    ::close(ends[1]);
    if (!server) {
        ::close(ends[0]);
        return std::unexpected(server.error());
    }
    auto number = readFirstLine(ends[0], std::chrono::seconds(15), "Xvfb");
    ::close(ends[0]);
    if (!number) return std::unexpected(number.error());  // the server is stopped and reaped with its handle
    return VirtualDisplay{std::move(*server), ":" + *number};
}

}  // namespace testbed
