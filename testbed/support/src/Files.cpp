#include "testbed/Files.h"

#include <sys/stat.h>

#include <fstream>

namespace testbed {

std::optional<mode_t> permissionsOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status.st_mode & 07777;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    // In blocks: a character at a time takes seconds for a program file of a sanitizer build.
    std::string text;
    char block[1 << 16];
    while (stream.read(block, sizeof block) || stream.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(stream.gcount()));
    }
    return text;
}

}  // namespace testbed
