#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/UnixSocket.h"

namespace testbed {

// The permission bits (mode & 07777) of the file or folder; absent when it does not exist.
std::optional<mode_t> permissionsOf(const std::filesystem::path& path);

// The whole content of the file; absent when it cannot be opened.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Whether something accepts connections on a Unix-domain socket, as the programs find out.
using platform::acceptsConnections;

// The bytes of a text, for comparing with what byte-oriented code reads or writes.
inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace testbed
