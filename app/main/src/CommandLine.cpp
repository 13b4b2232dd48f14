#include "tavrin/CommandLine.h"

#include <string>
#include <string_view>

#include "platform/bundle/Bundle.h"
#include "tavrin/Constants.h"

namespace tavrin {
namespace {

constexpr std::string_view kUsage =
    "Usage: tavrin [URL | FILE]...\n"
    "Opens the Tavrin VPN client, or hands the running one what it is given and exits.\n"
    "\n"
    "  URL            a tavrin: link\n"
    "  FILE           a domain file (*.morvik), as a path or a file: URI\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

}  // namespace

std::optional<int> answerCommandLine(int argc, char** argv, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            out << kUsage;
            return 0;
        }
        if (argument == "--version") {
            const std::string version = platform::Bundle::main()
                                            ->objectForInfoDictionaryKey(platform::kBundleShortVersionKey)
                                            .value_or("0");
            out << "tavrin " << version << " (build " << Constants::buildNumber << ")\n";
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace tavrin
