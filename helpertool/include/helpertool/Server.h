#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "helpertool/Paths.h"
#include "helpertool/TunnelController.h"

namespace helpertool {

// `serve`: checks that it runs as root over a root-owned configuration and run folder, undoes what
// a crashed run left (resolver, proxy, tunnel pieces; the kill switch stays), then answers on its
// socket until SIGTERM (which stops the tunnels and restores the resolver and proxy, and keeps the
// kill switch) or removal. Gives the exit status. `commandLine` (arguments after the program) is
// what a restart after a token installation runs again without systemd. `makeTunnels` makes the
// program's tunnels.
int serve(const Paths& paths, bool daemon, const std::vector<std::string>& commandLine, const TunnelFactory& makeTunnels);

// The line `serve --daemon` writes on its standard output once it listens on its sockets and has
// written its pid file, just before it leaves its starter's output and session: what the installer
// waits for.
inline constexpr std::string_view kServingLine = "serving";

}  // namespace helpertool
