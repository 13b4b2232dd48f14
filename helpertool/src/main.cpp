// tavrin-helper: the privileged helper program.
//   tavrin-helper serve [--daemon] [--root DIR]
//   tavrin-helper install --uid UID --client-exe PATH [--client-exe PATH…] [--root DIR]
//   tavrin-helper remove [--root DIR]
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "helpertool/HelperEvents.h"
#include "helpertool/Installer.h"
#include "helpertool/Removal.h"
#include "helpertool/Server.h"
#include "helpertool/tunnels/HelperTunnels.h"

namespace {

// The code 2 marks a bad command line, apart from the 1 that main returns when installing or
// removing fails.
int usage() {
    helpertool::journal(
        "usage: tavrin-helper serve [--daemon] [--root DIR] | install --uid UID --client-exe PATH [--root DIR] | "
        "remove [--root DIR]");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Blocked before any thread starts, so that only the signal thread of `serve` takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (argc < 2) return usage();
    const std::string_view mode = argv[1];
    // Starts at argv[1], so the mode word is its first element and the program's own name is left
    // out.
    const std::vector<std::string> commandLine(argv + 1, argv + argc);
    helpertool::Paths paths;
    bool daemon = false;
    std::optional<uid_t> uid;
    std::vector<std::filesystem::path> clients;
    for (int index = 2; index < argc; ++index) {
        const std::string_view option = argv[index];
        // A value option that ends the command line fails this test and falls to the usage branch,
        // which keeps argv[++index] from running past the last argument.
        const bool hasValue = index + 1 < argc;
        // Options are bound to their mode: `remove --uid 5` matches no branch and ends in usage.
        if (option == "--daemon" && mode == "serve") {
            daemon = true;
        } else if (option == "--root" && hasValue) {
            paths.root = std::filesystem::path(argv[++index]);
            if (!paths.root.is_absolute()) return usage();
        } else if (option == "--uid" && hasValue && mode == "install") {
            const std::string_view text = argv[++index];
            std::uint32_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars refuses a sign, leading blanks and numbers beyond 32 bits, and the end
            // check refuses leftovers: "1000x" yields 1000 but stops at the x.
            if (error != std::errc() || end != text.data() + text.size()) return usage();
            uid = static_cast<uid_t>(value);
        } else if (option == "--client-exe" && hasValue && mode == "install") {
            std::filesystem::path client(argv[++index]);
            if (!client.is_absolute()) return usage();
            // Works on the text alone, without touching the disk: /opt/a/../b becomes /opt/b, and
            // symbolic links stay unresolved.
            clients.push_back(client.lexically_normal());
        } else {
            return usage();
        }
    }

    // The one mode handled ahead of the root check below.
    if (mode == "serve") return helpertool::serve(paths, daemon, commandLine, helpertool::tunnels::makeHelperTunnels);
    if (::geteuid() != 0) {
        helpertool::journal("installing and removing need root");
        return 1;
    }
    if (mode == "install") {
        if (!uid) return usage();
        std::error_code error;
        // The link names the running binary itself, so the install source does not depend on
        // argv[0] or the search path.
        const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return 1;
        const auto installed = helpertool::install(paths, {.uid = *uid, .clientExecutables = clients, .source = self});
        if (!installed) helpertool::journal(installed.error());
        return installed ? 0 : 1;
    }
    if (mode == "remove") {
        const auto removed = helpertool::removeHelper(paths, helpertool::tunnels::makeHelperTunnels);
        if (!removed) helpertool::journal(removed.error());
        return removed ? 0 : 1;
    }
    return usage();
}
