// wireguard_connect: the time from a WireGuard start to the first handshake, through the helper
// program and its client, against the same steps by hand (bench/wireguard_connect_bare.sh), in
// alternating rounds on the network test bed. Run as root:
//   build-bench/bin/wireguard_connect [--runs N]
// It prints each side's median and 90th percentile and the ratio of the medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "TunnelClient.h"
#include "platform/process/RunToEnd.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using namespace helpertool::tunnels::testing;

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Through the helper client, until status 1; then stopped, until status 0.
std::optional<double> helperRound(BedWithHelper& bed, TunnelClient& client) {
    auto configuration = bedConfiguration(*bed.bed);
    configuration.dns.reset();  // the bare steps set no DNS either
    const auto start = Clock::now();
    client.communicator().startWireguardTunnel(configuration, "/usr/bin/wireguard-go");
    const bool connected = client.awaitStatus(1, std::chrono::seconds(15));
    const Milliseconds took = Clock::now() - start;
    client.communicator().stopWireguardTunnel();
    if (!client.awaitStatus(0, std::chrono::seconds(15)) || !connected) {
        std::cerr << "the helper's tunnel did not connect and stop:\n" << client.transcript();
        return std::nullopt;
    }
    return took.count();
}

// The same by hand; the script's wireguard-go comes to this process (the bed made it a child
// subreaper) and is reaped here.
std::optional<double> bareRound(BedWithHelper& bed, const std::string& script, const std::string& iface) {
    const auto& client = bed.bed->client().name();
    const auto start = Clock::now();
    const auto up = platform::runToEnd({.path = "/bin/sh",
                                        .arguments = {script, "up", client, iface, bed.bed->wireguardServerPublicKey(),
                                                      bed.bed->wireguardEndpoint()},
                                        .environment = std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                                        .standardInput = bed.bed->wireguardClientPrivateKey() + "\n"},
                                       std::chrono::seconds(15));
    const Milliseconds took = Clock::now() - start;
    if (!up || !up->succeeded() || up->outputLines.empty()) {
        std::cerr << "the bare steps did not connect\n";
        for (const auto& line : up ? up->errorLines : std::vector<std::string>{}) std::cerr << line << "\n";
        return std::nullopt;
    }
    const auto pid = std::stoi(up->outputLines.back());
    const auto down = platform::runToEnd({.path = "/bin/sh",
                                          .arguments = {script, "down", client, iface, std::to_string(pid)},
                                          .environment = std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                                          .standardInput = std::nullopt},
                                         std::chrono::seconds(15));
    const bool reaped = bed.bed->reapAdopted(pid);
    bed.bed->client().ip({"link", "del", "dev", iface});
    std::error_code ignored;
    std::filesystem::remove("/var/run/wireguard/" + iface + ".sock", ignored);
    if (!down || !down->succeeded() || !reaped) {
        std::cerr << "the bare steps did not clean up\n";
        return std::nullopt;
    }
    return took.count();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--runs") == 0 && index + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++index]));
        } else {
            std::cerr << "usage: wireguard_connect [--runs N]\n";
            return 2;
        }
    }
    auto made = startBedWithHelper("e11b", {.wireguardServer = true, .openvpnServer = false});
    if (!made) {
        std::cerr << "no bed: " << made.error() << "\n";
        return 1;
    }
    const auto client = TunnelClient::create(made->helper->socket());
    const std::string bareInterface = made->bed->newWireguardInterface('b');
    std::vector<double> helper;
    std::vector<double> bare;
    for (int round = 0; round < runs; ++round) {
        // Alternating which goes first, so neither always meets a warmer machine.
        for (int side = 0; side < 2; ++side) {
            const bool helperSide = (round + side) % 2 == 0;
            const auto took = helperSide ? helperRound(*made, *client) : bareRound(*made, TAVRIN_BARE_SCRIPT, bareInterface);
            if (!took) return 1;
            (helperSide ? helper : bare).push_back(*took);
        }
    }
    const double helperMedian = percentile(helper, 0.5);
    const double bareMedian = percentile(bare, 0.5);
    std::printf("wireguard_connect: %d rounds, start to first handshake (ms)\n", runs);
    std::printf("  helper client  median %8.1f  p90 %8.1f\n", helperMedian, percentile(helper, 0.9));
    std::printf("  by hand        median %8.1f  p90 %8.1f\n", bareMedian, percentile(bare, 0.9));
    std::printf("  ratio of medians (helper / by hand) %.3f\n", helperMedian / bareMedian);
    return 0;
}
