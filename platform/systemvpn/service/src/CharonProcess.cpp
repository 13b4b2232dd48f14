/*
 * Starts charon as a child process with a freshly written configuration and returns it once its
 * control socket accepts a connection. Before that it checks that the IKE ports are free and
 * clears what an earlier run left in the folder. The process callbacks and the object share one
 * Ended record, through which both the start and the stop learn that the child has gone. The file
 * also holds two probes: whether the kernel accepts an ESP state, and which tun device a process
 * has open.
 */
#include "platform/systemvpn/service/CharonProcess.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>

#include "platform/files/AtomicFile.h"
#include "platform/process/RunToEnd.h"
#include "platform/systemvpn/SystemVPNError.h"
#include "platform/systemvpn/service/ViciSession.h"

namespace platform::systemvpn {

// Held by shared pointer from both the process callbacks and the CharonProcess, so it outlives
// whichever goes first. The mutex guards both fields, as the callbacks may run on another thread.
struct CharonProcess::Ended {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::vector<std::string> errorLines;  // the last few, for a start that fails

    bool waitFor(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping, so an end reported earlier returns true at
        // once; false means the bound passed.
        return changed.wait_for(lock, bound, [this] { return ended; });
    }
};

// Adds a trial ESP state inside a network namespace made by unshare, so the machine's own IPsec
// states stay untouched and the trial goes away with the namespace. No result or an unsuccessful
// one counts as no ESP.
bool kernelOffersESP(const std::filesystem::path& unshare, const std::filesystem::path& ip) {
    const auto result = runToEnd(
        {.path = unshare.string(),
         .arguments = {"--net", ip.string(), "xfrm", "state", "add", "src", "192.0.2.1", "dst", "192.0.2.2", "proto",
                       "esp", "spi", "0x100", "enc", "cbc(aes)", "0x00112233445566778899aabbccddeeff", "mode", "tunnel"},
         .environment = std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}},
        std::chrono::seconds(5));
    return result && result->succeeded();
}

// Looks through the process's open descriptors for the tun device and takes the interface name
// from the matching fdinfo. A process that is gone gives an empty iteration, hence nullopt.
std::optional<std::string> tunDeviceOf(pid_t pid) {
    const std::filesystem::path process = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(process / "fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) != "/dev/net/tun") continue;
        std::ifstream info(process / "fdinfo" / entry.path().filename());
        std::string line;
        while (std::getline(info, line)) {
            if (line.starts_with("iff:")) {
                // The 4 skips "iff:" itself: in "iff:", tab, "tun0" the name is found at 5. A
                // descriptor not yet attached to an interface has no name, and the search goes on.
                const auto name = line.find_first_not_of(" \t", 4);
                if (name != std::string::npos) return line.substr(name);
            }
        }
    }
    return std::nullopt;
}

namespace {

// False only when the port is taken; a family the machine lacks takes nothing.
bool udpPortFree(int family, int port) {
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    int bound = 0;
    if (family == AF_INET6) {
        // Without this an IPv6 socket could claim the IPv4 port as well, and the answer would mix
        // the two families.
        const int only = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // Read before the close, which may change errno. Other bind failures do not mean that the port
    // is taken.
    const bool inUse = bound != 0 && errno == EADDRINUSE;
    ::close(fd);
    return !inUse;
}

}  // namespace

std::optional<int> firstUdpPortInUse(std::span<const int> ports) {
    for (const int port : ports) {
        if (!udpPortFree(AF_INET, port) || !udpPortFree(AF_INET6, port)) return port;
    }
    return std::nullopt;
}

std::expected<std::shared_ptr<CharonProcess>, Error> CharonProcess::start(const std::filesystem::path& program,
                                                                          const CharonFiles& files, bool userspaceIPsec,
                                                                          std::function<void()> onExit) {
    const auto failed = [](std::string text) {
        return std::unexpected(systemVPNError(SystemVPNErrorCode::startFailed, std::move(text)));
    };
    if (const auto port = firstUdpPortInUse(kIkePorts)) {
        return failed("UDP port " + std::to_string(*port) +
                      " is held by another program (another IKE daemon?); it is left to it");
    }
    std::error_code ignored;
    std::filesystem::create_directories(files.folder, ignored);
    ::chmod(files.folder.c_str(), 0700);
    if (!writeFileAtomically(files.configuration(), strongswanConfiguration(files, userspaceIPsec, charonSection(program)), 0600)) {
        return failed("cannot write " + files.configuration().string());
    }
    // A socket file left from an earlier run must not be mistaken for the new charon's, and old
    // name servers must not be read as those of the next connection.
    std::filesystem::remove(files.viciSocket(), ignored);
    std::filesystem::remove(files.resolveFile(), ignored);

    auto ended = std::make_shared<Ended>();
    auto child = ChildProcess::spawn(
        {.path = program.string(),
         .environment = std::vector<std::string>{"STRONGSWAN_CONF=" + files.configuration().string(),
                                                 "PATH=/usr/sbin:/usr/bin:/sbin:/bin"}},
        {.outputLine = {},
         .errorLine =
             [ended](const std::string& line) {
                 std::lock_guard lock(ended->mutex);
                 // Keeps five lines: the sixth pushes out the first.
                 if (ended->errorLines.size() == 5) ended->errorLines.erase(ended->errorLines.begin());
                 ended->errorLines.push_back(line);
             },
         .termination =
             [ended, onExit = std::move(onExit)](int) {
                 {
                     // Set under the mutex so that a waiter between its test and its sleep cannot
                     // miss the notification. The lock is released before onExit runs.
                     std::lock_guard lock(ended->mutex);
                     ended->ended = true;
                 }
                 ended->changed.notify_all();
                 // Also runs when charon ends during the start below, so the caller has to expect
                 // it for a start that failed.
                 if (onExit) onExit();
             }});
    if (!child) return failed("cannot start " + program.string() + ": " + child.error().description());
    std::shared_ptr<CharonProcess> charon(new CharonProcess(std::move(*child), ended));

    // Ready once the control socket answers; charon makes it after loading its plugins. A charon
    // that ends meanwhile (IKE ports taken by another daemon, say) fails the start at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ViciSession::connect(files.viciSocket(), std::chrono::seconds(2))) return charon;
        // Serves as the pause between two connection attempts and as the check for an early end.
        if (ended->waitFor(std::chrono::milliseconds(50))) {
            std::lock_guard lock(ended->mutex);
            std::string detail;
            for (const auto& line : ended->errorLines) detail += " " + line;
            return failed("charon ended at its start (is another IKE daemon holding the IKE ports?)" + detail);
        }
    }
    charon->stop();
    return failed("charon's control socket did not answer within 10 s");
}

CharonProcess::~CharonProcess() = default;

// Asks with SIGTERM, then forces with SIGKILL, waiting up to the bound each time: a bound of 5 s
// can take 10 s. False means that no end was reported even then.
bool CharonProcess::stop(std::chrono::milliseconds bound) {
    child_.signal(SIGTERM);
    if (ended_->waitFor(bound)) return true;
    child_.signal(SIGKILL);
    return ended_->waitFor(bound);
}

}  // namespace platform::systemvpn
