#pragma once

#include <filesystem>

namespace platform {

// True when something accepts connections on the Unix-domain stream socket at `path`; the
// connection made to find out is closed at once.
bool acceptsConnections(const std::filesystem::path& path);

}  // namespace platform
