#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin {

// What the program is handed on its command line, or by a later start: a URL of its scheme, or a
// domain file named by a path or by a "file:" URI (as the desktop entry's %u hands it).
struct SchemeURL {
    std::string text;
};
struct HandedFile {
    std::filesystem::path path;
};
// A text that names no file here, with the reason for the log.
struct RefusedArgument {
    std::string reason;
};
using HandedArgument = std::variant<SchemeURL, HandedFile, RefusedArgument>;

// A "file:" URI becomes its percent-decoded path when it names this machine (no host,
// "localhost" or this machine's name); a file on another host, a broken escape or a NUL is
// refused. Any other text but a scheme URL is a path.
HandedArgument handedArgument(std::string_view argument);

// The arguments as the running program is to receive them: a relative path is made absolute
// against `workingFolder`, the folder of the start that was handed it, since the running program
// has a working folder of its own.
std::vector<std::string> absoluteArguments(const std::vector<std::string>& arguments,
                                           const std::filesystem::path& workingFolder);

}  // namespace tavrin
