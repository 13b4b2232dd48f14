#include "tavrin/HandedArguments.h"

#include <unistd.h>

#include <array>

#include "facetta/CustomScheme.h"
#include "platform/base/AsciiCase.h"
#include "platform/urlsession/PercentEncoding.h"

namespace tavrin {
namespace {

constexpr std::string_view kFileScheme = "file:";

bool isFileURI(std::string_view text) {
    return text.size() >= kFileScheme.size() && platform::equalsIgnoringASCIICase(text.substr(0, kFileScheme.size()), kFileScheme);
}

bool isThisMachine(std::string_view host) {
    if (host.empty() || platform::equalsIgnoringASCIICase(host, "localhost")) return true;
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return false;
    return platform::equalsIgnoringASCIICase(host, name.data());
}

HandedArgument fileFromURI(std::string_view uri) {
    std::string_view rest = uri.substr(kFileScheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (slash == std::string_view::npos || !isThisMachine(host))
            return RefusedArgument{"a file on another host"};
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) return RefusedArgument{"not an absolute file URI"};
    // A query or fragment names no part of a local file.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto path = platform::percentDecoded(rest);
    if (!path) return RefusedArgument{"a broken percent escape"};
    if (path->find('\0') != std::string::npos) return RefusedArgument{"a NUL in the file name"};
    return HandedFile{*path};
}

}  // namespace

HandedArgument handedArgument(std::string_view argument) {
    if (facetta::isCustomSchemeURL(argument)) return SchemeURL{std::string(argument)};
    if (isFileURI(argument)) return fileFromURI(argument);
    if (argument.empty()) return RefusedArgument{"an empty name"};
    return HandedFile{std::filesystem::path(argument)};
}

std::vector<std::string> absoluteArguments(const std::vector<std::string>& arguments,
                                           const std::filesystem::path& workingFolder) {
    std::vector<std::string> absolute;
    absolute.reserve(arguments.size());
    for (const auto& argument : arguments) {
        const auto handed = handedArgument(argument);
        const auto* file = std::get_if<HandedFile>(&handed);
        if (file && file->path.is_relative() && !isFileURI(argument)) {
            absolute.push_back((workingFolder / file->path).string());
        } else {
            absolute.push_back(argument);
        }
    }
    return absolute;
}

}  // namespace tavrin
