/*
 * Runs shell scripts inside the client's network namespace of a test bed and times how long each
 * takes to bring its connection up. A script is started with one end of a socket pair as both its
 * input and output, is sent its secrets first, and then gets one command per line, which it
 * confirms by repeating it. The factories for the two protocols differ only in script, arguments
 * and secrets; rounds then go through the same command exchange. Destroying the object ends the
 * script. Two free helpers pick a percentile and read the run count from the command line.
 */
#include "BareRounds.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "platform/files/AtomicFile.h"
#include "testbed/FirstLine.h"
#include "testbed/NetworkBed.h"

namespace tavrin_bench {

namespace {

using namespace std::chrono_literals;

// Applied to each wait separately: ending a script can use it twice, once for its output to close
// and once for the stop.
constexpr auto kBareBound = 20s;
const std::vector<std::string> kScriptEnvironment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};

// Writes all of `text`; false once the script's end is gone.
bool sendAll(int descriptor, std::string_view text) {
    // A stream socket may take only part of the text, so the rest is sent again. MSG_NOSIGNAL
    // turns a closed peer into an error return instead of a SIGPIPE that would kill the benchmark.
    while (!text.empty()) {
        const ssize_t sent = ::send(descriptor, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

// Nearest rank on a sorted copy, so the caller's order is kept. With 10 values and fraction 0.95,
// 0.95 * 9 + 0.5 = 9.05 gives index 9, the largest. The values must not be empty.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

std::optional<int> runsArgument(int argc, char** argv, int fallback, const char* program) {
    int runs = fallback;
    for (int index = 1; index < argc; ++index) {
        // A trailing --runs without a number falls through to the usage message; text that is no
        // number reads as 0 and becomes 1 run.
        if (std::strcmp(argv[index], "--runs") == 0 && index + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++index]));
        } else {
            std::cerr << "usage: " << program << " [--runs N]\n";
            return std::nullopt;
        }
    }
    return runs;
}

BareSteps::BareSteps(std::string name, testbed::ChildProcess script, int channel)
    : name_(std::move(name)), script_(std::move(script)), channel_(channel) {}

std::expected<std::unique_ptr<BareSteps>, std::string> BareSteps::start(const testbed::NetworkBed& bed,
                                                                        std::string name,
                                                                        std::vector<std::string> arguments,
                                                                        const std::string& secrets) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::unexpected("no socket for " + name + ": " + std::strerror(errno));
    std::vector<std::string> command{"ip", "netns", "exec", bed.client().name(), "/bin/sh"};
    command.insert(command.end(), std::make_move_iterator(arguments.begin()),
                   std::make_move_iterator(arguments.end()));
    // Our copy of the script's end is closed right after the spawn; kept open, it would hide the
    // script's exit from reads on the other end.
    auto script = testbed::ChildProcess::spawn({.arguments = std::move(command),
                                                .environment = kScriptEnvironment,
                                                .standardInput = ends[1],
                                                .standardOutput = ends[1]});
    ::close(ends[1]);
    if (!script) {
        ::close(ends[0]);
        return std::unexpected(script.error());
    }
    // From here the object owns the channel and the script, so a failed send needs no close of its
    // own: the destructor does it.
    std::unique_ptr<BareSteps> steps(new BareSteps(name, std::move(*script), ends[0]));
    if (!sendAll(ends[0], secrets)) return std::unexpected(name + " ended before it read its secrets");
    return steps;
}

std::expected<std::unique_ptr<BareSteps>, std::string> BareSteps::wireguard(
    const testbed::NetworkBed& bed, const std::string& interfaceName) {
    const auto log = bed.folder() / "wireguard-bare.log";
    // The private key goes over the socket, which keeps it out of the process's argument list.
    return start(bed, TAVRIN_WIREGUARD_BARE_SCRIPT,
                 {TAVRIN_WIREGUARD_BARE_SCRIPT, interfaceName, bed.wireguardServerPublicKey(),
                  bed.wireguardEndpoint(), log.string()},
                 bed.wireguardClientPrivateKey() + "\n");
}

std::expected<std::unique_ptr<BareSteps>, std::string> BareSteps::openvpn(const testbed::NetworkBed& bed) {
    const auto configFile = bed.folder() / "openvpn-bare.conf";
    if (auto written = platform::writeFileAtomically(configFile, bed.openvpnClientConfig(), 0600); !written)
        return std::unexpected("cannot write " + configFile.string() + ": " + written.error().description());
    const auto log = bed.folder() / "openvpn-bare.log";
    return start(
        bed, TAVRIN_OPENVPN_BARE_SCRIPT,
        {TAVRIN_OPENVPN_BARE_SCRIPT, configFile.string(), bed.clientResolverFile().string(), log.string()},
        std::string(testbed::NetworkBed::kOpenvpnUsername) + "\n" + testbed::NetworkBed::kOpenvpnPassword +
            "\n");
}

BareSteps::~BareSteps() {
    ::shutdown(channel_, SHUT_WR);
    // Its end of the socket closes when it ends; one that still runs after the bound is ended.
    if (const auto rest = testbed::readFirstLine(channel_, kBareBound, name_))
        std::cerr << name_ << " said \"" << *rest << "\" at its end\n";
    ::close(channel_);
    if (!script_.stop(kBareBound)) std::cerr << name_ << " did not end on SIGTERM\n";
}

bool BareSteps::ask(const std::string& command) {
    if (!sendAll(channel_, command + "\n")) {
        std::cerr << name_ << " ended before \"" << command << "\"\n";
        return false;
    }
    const auto answer = testbed::readFirstLine(channel_, kBareBound, name_);
    if (!answer || *answer != command) {
        std::cerr << name_ << " " << command << ": "
                  << (answer ? "answered \"" + *answer + "\"" : answer.error()) << "\n";
        return false;
    }
    return true;
}

// Only the time from sending "up" to its confirmation counts; the callback and "down" are untimed,
// yet a failed "down" still discards the round.
std::optional<double> BareSteps::round(const std::function<void()>& whileUp) {
    const auto start = std::chrono::steady_clock::now();
    const bool up = ask("up");
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!up) return std::nullopt;
    if (whileUp) whileUp();
    if (!ask("down")) return std::nullopt;
    return took.count();
}

}  // namespace tavrin_bench
