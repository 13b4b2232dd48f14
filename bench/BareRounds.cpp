#include "BareRounds.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <iostream>
#include <sstream>

#include "platform/files/AtomicFile.h"
#include "platform/process/RunToEnd.h"
#include "testbed/NetworkBed.h"

namespace tavrin_bench {

namespace {

using namespace std::chrono_literals;

constexpr auto kBareBound = 20s;
const std::vector<std::string> kScriptEnvironment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};

}  // namespace

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

std::optional<int> runsArgument(int argc, char** argv, int fallback, const char* program) {
    int runs = fallback;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--runs") == 0 && index + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++index]));
        } else {
            std::cerr << "usage: " << program << " [--runs N]\n";
            return std::nullopt;
        }
    }
    return runs;
}

std::optional<double> bareRound(const testbed::NetworkBed& bed, std::vector<std::string> up,
                                const std::string& input,
                                const std::function<std::vector<std::string>(const std::string& pid)>& down,
                                const std::function<void()>& cleanUp, const std::function<void()>& whileUp) {
    const auto start = std::chrono::steady_clock::now();
    const auto upRun = platform::runToEnd({.path = "/bin/sh",
                                           .arguments = std::move(up),
                                           .environment = kScriptEnvironment,
                                           .standardInput = input},
                                          kBareBound);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!upRun || !upRun->succeeded() || upRun->outputLines.empty()) {
        std::cerr << "the bare steps did not connect\n";
        for (const auto& line : upRun ? upRun->errorLines : std::vector<std::string>{})
            std::cerr << line << "\n";
        return std::nullopt;
    }
    std::istringstream pidLine(upRun->outputLines.back());
    const std::vector<std::string> pids{std::istream_iterator<std::string>(pidLine),
                                        std::istream_iterator<std::string>()};
    if (pids.empty()) {
        std::cerr << "the bare steps named no process\n";
        return std::nullopt;
    }
    if (whileUp) whileUp();
    const auto downRun = platform::runToEnd({.path = "/bin/sh",
                                             .arguments = down(pids.front()),
                                             .environment = kScriptEnvironment,
                                             .standardInput = std::nullopt},
                                            kBareBound);
    const bool reaped = std::ranges::all_of(pids, [&](const std::string& pid) { return bed.reapAdopted(std::stoi(pid)); });
    cleanUp();
    if (!downRun || !downRun->succeeded() || !reaped) {
        std::cerr << "the bare steps did not clean up\n";
        return std::nullopt;
    }
    return took.count();
}

std::optional<double> wireguardBareRound(const testbed::NetworkBed& bed, const std::string& interfaceName,
                                         const std::function<void()>& whileUp) {
    const auto space = bed.client().name();
    const auto log = bed.folder() / "wireguard-bare.log";
    return bareRound(
        bed,
        {TAVRIN_WIREGUARD_BARE_SCRIPT, "up", space, interfaceName, bed.wireguardServerPublicKey(),
         bed.wireguardEndpoint(), log.string()},
        bed.wireguardClientPrivateKey() + "\n",
        [&](const std::string& pid) {
            return std::vector<std::string>{TAVRIN_WIREGUARD_BARE_SCRIPT, "down", space, interfaceName, pid};
        },
        [&] {
            bed.client().ip({"link", "del", "dev", interfaceName});
            std::error_code ignored;
            std::filesystem::remove("/var/run/wireguard/" + interfaceName + ".sock", ignored);
        },
        whileUp);
}

std::expected<std::filesystem::path, std::string> writeOpenvpnBareConfig(const testbed::NetworkBed& bed) {
    const auto configFile = bed.folder() / "openvpn-bare.conf";
    if (auto written = platform::writeFileAtomically(configFile, bed.openvpnClientConfig(), 0600); !written)
        return std::unexpected("cannot write " + configFile.string() + ": " + written.error().description());
    return configFile;
}

std::optional<double> openvpnBareRound(const testbed::NetworkBed& bed, const std::filesystem::path& configFile) {
    const auto log = bed.folder() / "openvpn-bare.log";
    return bareRound(
        bed, {TAVRIN_OPENVPN_BARE_SCRIPT, "up", bed.client().name(), configFile.string(), log.string()},
        std::string(testbed::NetworkBed::kOpenvpnUsername) + "\n" + testbed::NetworkBed::kOpenvpnPassword + "\n",
        [](const std::string& pid) { return std::vector<std::string>{TAVRIN_OPENVPN_BARE_SCRIPT, "down", pid}; },
        [] {});
}

}  // namespace tavrin_bench
