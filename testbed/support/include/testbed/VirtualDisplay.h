#pragma once

#include <expected>
#include <string>
#include <vector>

#include "testbed/ChildProcess.h"

namespace testbed {

// An X server of a test's own (Xvfb, a child) on the first display number free, one screen of
// VirtualDisplay::kWidth × kHeight at depth 24.
//
// Xvfb picks that number by the sockets it can make: the abstract socket, which belongs to the
// network namespace it starts in, and the file under /tmp/.X11-unix, which every namespace shares and
// which it replaces without asking. A server started inside a test's own namespace finds every
// abstract name free and so takes the socket file of a server already running in another one, and
// clients outside its namespace then reach the wrong server. So a display listens only on its
// abstract socket, for clients of the namespace it starts in, unless `sharedFile` is set; then it
// must start in the machine's own namespace, where the abstract names keep the number its own.
struct VirtualDisplay {
    static constexpr int kWidth = 1280, kHeight = 800;

    ChildProcess server;
    std::string name;  // ":<n>"
};

struct VirtualDisplayOptions {
    bool sharedFile = false;                       // clients in other network namespaces reach it too
    std::vector<std::string> extraArguments = {};  // Xvfb's own options
};

std::expected<VirtualDisplay, std::string> startVirtualDisplay(const VirtualDisplayOptions& options = {});

}  // namespace testbed
