#include "DemoSession.h"

#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "platform_keychain_testing/KeyringSession.h"
#include "testbed/ChildProcess.h"

namespace testbed::demo {

namespace {

constexpr auto kQuitBound = std::chrono::seconds(20);

int fail(const std::string& message) {
    std::cerr << "tavrin-demo session: " << message << "\n";
    return 1;
}

// The user's own folders, private to the run: home (the documents folder with the log is in it),
// XDG folders, and the runtime folder the keyring's sockets and the bus live in.
void pointFoldersInto(const std::filesystem::path& home) {
    for (const auto& [variable, folder] :
         {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", ".config"},
          std::pair{"XDG_DATA_HOME", ".local/share"}, std::pair{"XDG_CACHE_HOME", ".cache"},
          std::pair{"XDG_RUNTIME_DIR", "run"}}) {
        const auto path = home / folder;
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        ::setenv(variable, path.c_str(), 1);
    }
}

}  // namespace

int runSession(const SessionOptions& options) {
    // `ip netns exec` gave this process a mount namespace of its own: the binds stay in it.
    for (const auto& [source, target] : options.binds) {
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return fail("cannot bind " + source.string() + " over " + target.string() + ": " +
                        std::strerror(errno));
        }
    }
    if (::setgroups(0, nullptr) != 0 || ::setgid(options.gid) != 0 || ::setuid(options.uid) != 0) {
        return fail(std::string("cannot become the user: ") + std::strerror(errno));
    }
    pointFoldersInto(options.home);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto keyring = platform_keychain_testing::KeyringSession::start("demo keyring");
    if (!keyring) return fail(keyring.error());
    std::vector<std::string> environment{"DISPLAY=" + options.display, "QT_QPA_PLATFORM=xcb"};
    if (!options.xauthority.empty()) environment.push_back("XAUTHORITY=" + options.xauthority);
    auto client =
        ChildProcess::spawn({.arguments = options.program, .environment = environmentWith(environment)});
    if (!client) return fail(client.error());
    std::cout << "tavrin-demo session: " << options.program.front() << " runs as pid " << client->pid()
              << std::endl;

    // Until the client quits, or a stop signal comes: then it quits as the desktop asks it to.
    const timespec tick{0, 200'000'000};
    while (!client->hasExited()) {
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) {
            ::kill(client->pid(), SIGTERM);
            const auto deadline = std::chrono::steady_clock::now() + kQuitBound;
            while (!client->hasExited() && std::chrono::steady_clock::now() < deadline) {
                nanosleep(&tick, nullptr);
            }
            break;
        }
    }
    const int status = client->hasExited() ? client->wait() : (client->stop(), 1);
    (*keyring)->stop();
    std::cout << "tavrin-demo session: the client ended with " << status << std::endl;
    return status;
}

}  // namespace testbed::demo
