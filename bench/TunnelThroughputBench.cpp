// tunnel_throughput: TCP throughput through a WireGuard tunnel on the network test bed, the helper
// program's tunnel against the same tunnel by hand, in alternating rounds. Run as root:
//   build-bench/bin/tunnel_throughput [--runs N]   (N rounds, 5 by default)
//
//   helper   the bed's configuration straight to the helper client, until it reports connected
//   by hand  bench/wireguard_connect_bare.sh: wireguard-go, wg and ip, until the first handshake
// With the tunnel up, one stream of 64 MiB goes up (from the client namespace to a listener in the
// server namespace, at the server's tunnel address) and one comes down (the other way, to the
// client's tunnel address); each is timed from the sender's connect to the receiver's last byte.
// It prints each side's median in MB/s and the helper's median over the one by hand.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BareRounds.h"
#include "TunnelClient.h"
#include "testbed/NetworkBed.h"

namespace {

using Clock = std::chrono::steady_clock;
using helpertool::tunnels::testing::TunnelClient;
using testbed::NetworkBed;
using testbed::NetworkNamespace;
using namespace std::chrono_literals;

constexpr auto kBound = 20s;
constexpr std::size_t kStreamBytes = 64u << 20;
constexpr std::uint16_t kPort = 5201;
constexpr int kSocketTimeoutSeconds = 20;

void boundWaits(int descriptor) {
    const timeval limit{.tv_sec = kSocketTimeoutSeconds, .tv_usec = 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

sockaddr_in addressOf(const char* text) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

// A listener on every address of the namespace; -1 when it cannot be made.
int listenIn(const NetworkNamespace& space) {
    const auto made = space.runInside([] {
        const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0) return -1;
        const int on = 1;
        setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in any = addressOf("0.0.0.0");
        if (bind(descriptor, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 || listen(descriptor, 1) != 0) {
            close(descriptor);
            return -1;
        }
        return descriptor;
    });
    return made ? *made : -1;
}

// A connection from the namespace to `address`; -1 when it cannot be made.
int connectFrom(const NetworkNamespace& space, const char* address) {
    const auto made = space.runInside([address] {
        const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0) return -1;
        boundWaits(descriptor);
        const sockaddr_in peer = addressOf(address);
        if (connect(descriptor, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
            close(descriptor);
            return -1;
        }
        return descriptor;
    });
    return made ? *made : -1;
}

// Accepts one connection and reads it to its end; the bytes read, and when the last came.
struct Received {
    std::size_t bytes = 0;
    Clock::time_point last{};
};

Received receiveAll(int listener) {
    Received received;
    pollfd ready{.fd = listener, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, kSocketTimeoutSeconds * 1000) <= 0) return received;
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return received;
    boundWaits(connection);
    std::vector<char> buffer(1 << 18);
    for (;;) {
        const ssize_t count = read(connection, buffer.data(), buffer.size());
        if (count <= 0) break;
        received.bytes += static_cast<std::size_t>(count);
        received.last = Clock::now();
    }
    close(connection);
    return received;
}

// One stream of kStreamBytes from `from` to a listener in `to`, sent to `address`: MB/s from the
// connect to the last byte received.
std::optional<double> stream(const NetworkNamespace& from, const NetworkNamespace& to, const char* address) {
    const int listener = listenIn(to);
    if (listener < 0) {
        std::cerr << "no listener in " << to.name() << "\n";
        return std::nullopt;
    }
    Received received;
    std::thread receiver([&] { received = receiveAll(listener); });
    const auto start = Clock::now();
    const int sender = connectFrom(from, address);
    bool sent = sender >= 0;
    if (sent) {
        const std::vector<char> chunk(1 << 18, 'x');
        for (std::size_t left = kStreamBytes; left > 0 && sent;) {
            const ssize_t count = write(sender, chunk.data(), std::min(left, chunk.size()));
            sent = count > 0;
            if (sent) left -= static_cast<std::size_t>(count);
        }
        shutdown(sender, SHUT_WR);
    }
    receiver.join();
    if (sender >= 0) close(sender);
    close(listener);
    if (!sent || received.bytes != kStreamBytes) {
        std::cerr << "the stream to " << address << " stopped after " << received.bytes << " bytes\n";
        return std::nullopt;
    }
    const std::chrono::duration<double> took = received.last - start;
    return static_cast<double>(kStreamBytes) / 1e6 / took.count();
}

struct Side {
    std::vector<double> up{};
    std::vector<double> down{};
};

// Both streams through the tunnel that is up now.
bool measure(const NetworkBed& bed, Side& side) {
    const std::string withPrefix = NetworkBed::kWireguardClientAddress;
    const std::string client = withPrefix.substr(0, withPrefix.find('/'));
    const auto up = stream(bed.client(), bed.server(), NetworkBed::kWireguardServerAddress);
    const auto down = stream(bed.server(), bed.client(), client.c_str());
    if (!up || !down) return false;
    side.up.push_back(*up);
    side.down.push_back(*down);
    return true;
}

void print(const char* direction, const Side& helper, const Side& bare, bool up) {
    const double mine = tavrin_bench::percentile(up ? helper.up : helper.down, 0.5);
    const double reference = tavrin_bench::percentile(up ? bare.up : bare.down, 0.5);
    std::printf("  %-9s helper %8.1f MB/s   by hand %8.1f MB/s   helper / by hand %5.2f\n", direction, mine,
                reference, mine / reference);
}

}  // namespace

int main(int argc, char** argv) {
    const auto counted = tavrin_bench::runsArgument(argc, argv, 5, "tunnel_throughput");
    if (!counted) return 2;
    const int runs = *counted;
    auto made = helpertool::tunnels::testing::startBedWithHelper("e12t", {.wireguardServer = true,
                                                                          .openvpnServer = false});
    if (!made) {
        std::cerr << "no bed: " << made.error() << "\n";
        return 1;
    }
    auto& bed = *made->bed;
    const auto client = TunnelClient::create(made->helper->socket());
    auto configuration = helpertool::tunnels::testing::bedConfiguration(bed);
    configuration.dns.reset();
    // Started once, in the client's namespace, as the helper program was.
    auto byHand = tavrin_bench::BareSteps::wireguard(bed, bed.newWireguardInterface('b'));
    if (!byHand) {
        std::cerr << byHand.error() << "\n";
        return 1;
    }

    Side helper;
    Side bare;
    const auto helperRound = [&] {
        auto& communicator = client->communicator();
        communicator.startWireguardTunnel(configuration, "/usr/bin/wireguard-go");
        const bool connected = client->awaitStatus(1, kBound);
        const bool measured = connected && measure(bed, helper);
        communicator.stopWireguardTunnel();
        const bool stopped = client->awaitStatus(0, kBound);
        if (!connected || !stopped) std::cerr << "the helper's tunnel did not connect and stop:\n" << client->transcript();
        return measured && stopped;
    };
    const auto bareRound = [&] {
        bool measured = false;
        const auto connected = (*byHand)->round([&] { measured = measure(bed, bare); });
        return connected.has_value() && measured;
    };
    for (int round = 0; round < runs; ++round) {
        const bool helperFirst = round % 2 == 0;
        const bool passed = helperFirst ? helperRound() && bareRound() : bareRound() && helperRound();
        if (!passed) {
            std::cerr << "round " << round + 1 << " failed\n";
            return 1;
        }
    }
    std::printf("wireguard throughput: %d rounds, one stream of %zu MiB each way per round (medians)\n", runs,
                kStreamBytes >> 20);
    print("upload", helper, bare, true);
    print("download", helper, bare, false);
    return 0;
}
