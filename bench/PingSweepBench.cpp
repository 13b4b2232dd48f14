// One batch of the quality service over 1,000 addresses, from the call to its completion, with
// the peak number of ICMP sockets open meanwhile. Run by bench/ping_sweep_run, which builds the
// namespaces and starts this program inside the client one:
//
//   ping_sweep [benchmark flags] <scenario label>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "echovan/Echovan.h"
#include "echovan/PingWorker.h"

namespace {

constexpr int kAddresses = 1000;
// The longest a batch may take: 1.2 times the bound of one silent ping.
constexpr double kWallTimeBar = 1.2 * (3 * echovan::PingWorker::kTimeout);

std::string scenarioLabel = "unnamed";

// 10.202.<block>.<1..250>, the addresses the run script puts on the far namespace's loopback.
std::vector<echovan::KeyHostPair> sweepPairs() {
    std::vector<echovan::KeyHostPair> pairs;
    for (int index = 0; index < kAddresses; ++index) {
        const std::string address = "10.202." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
        pairs.push_back({.key = address, .host = address});
    }
    return pairs;
}

// ICMP datagram and raw sockets open in this process's network namespace.
int openIcmpSockets() {
    int count = 0;
    for (const char* table : {"/proc/net/icmp", "/proc/net/icmp6", "/proc/net/raw", "/proc/net/raw6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line);  // the header
        while (std::getline(file, line)) ++count;
    }
    return count;
}

// Which socket path the kernel leaves open to this process: datagram sockets when group 0 lies
// in net.ipv4.ping_group_range, raw ones otherwise.
std::string socketPath() {
    std::ifstream file("/proc/sys/net/ipv4/ping_group_range");
    long low = 1;
    long high = 0;
    file >> low >> high;
    return low <= 0 && 0 <= high ? "datagram" : "raw";
}

void pingSweep(benchmark::State& state) {
    const auto pairs = sweepPairs();
    int peakSockets = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto service = echovan::Echovan::create(false);
        std::atomic<bool> sampling{true};
        std::atomic<int> peak{0};
        std::thread sampler([&] {
            while (sampling.load()) {
                const int open = openIcmpSockets();
                peak.store(std::max(peak.load(), open));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        std::mutex mutex;
        std::condition_variable completed;
        bool done = false;
        std::atomic<int> failures{0};
        const auto start = std::chrono::steady_clock::now();
        service->calculateQualities(
            pairs,
            [&](const std::string&, double milliseconds) {
                if (milliseconds >= echovan::PingWorker::kFailureMilliseconds) failures.fetch_add(1);
            },
            [&] {
                std::lock_guard lock(mutex);
                done = true;
                completed.notify_all();
            });
        {
            std::unique_lock lock(mutex);
            completed.wait(lock, [&] { return done; });
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sampling.store(false);
        sampler.join();
        peakSockets = peak.load();
        state.SetIterationTime(seconds);
        state.counters["unanswered"] = failures.load();
    }
    state.SetLabel(socketPath() + ", " + scenarioLabel);
    state.counters["wall_s"] = seconds;
    state.counters["wall_bar_s"] = kWallTimeBar;
    state.counters["peak_sockets"] = peakSockets;
    state.counters["socket_bound"] = static_cast<double>(echovan::Echovan::kMaxConcurrentPings);
}

}  // namespace

BENCHMARK(pingSweep)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) scenarioLabel = argv[argc - 1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
