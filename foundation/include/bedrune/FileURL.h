#pragma once

#include <filesystem>
#include <string>

namespace bedrune {

// The textual form of a file URL: "file://" and the absolute path, percent-encoded outside the
// characters a URL path allows ("/tmp/a b" gives "file:///tmp/a%20b").
std::string fileURLString(const std::filesystem::path& path);

}  // namespace bedrune
