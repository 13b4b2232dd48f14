// How long the local proxy takes to start, in the end-to-end namespaces (the plain far end):
//   (a) `start` until the module says running;
//   (b) `start` until the local SOCKS port accepts a connection;
//   (c) spawning the core on the same document until its port accepts.
// (a) holds the module's one-second confirmation; (a) and (b) hold the network wait, the backend
// request and the port search. The three interleave in random order, repetition by repetition,
// and the medians of (a) and (b) are printed as ratios to (c).
//
//   proxy_start_bench [benchmark flags]     (root: it enters a network namespace of its own)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "helper/HelperControls.h"
#include "parlon/NetworkEngine.h"
#include "platform/process/ChildProcess.h"
#include "sorvex/ProxyModule.h"
#include "sorvex/ShadowsocksConfigurator.h"
#include "tessary/NetworkErrorHandler.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/ProxyFarEnd.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/SignedInEngine.h"
#include "TimedSamples.h"
#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Far = testbed::ProxyFarEnd;
using tessary::ProxyStatus;

constexpr const char* kPassword = "proxy-password";
constexpr std::uint16_t kLocalPort = 1080;

class StatusRecorder final : public sorvex::ProxyStatusObserver {
public:
    void proxyStatusDidChange(ProxyStatus status) override { statuses.record(status); }
    testbed::Recorder<ProxyStatus> statuses;
};

// The proxy setting stays as it is: the benchmark times the proxy, not the desktop.
class NoSystemProxy final : public helper::ProxyControl {
public:
    void disableSystemProxy() override {}
    void enableSystemProxy(std::uint16_t) override {}
};

// True once a connection to the local port succeeds (at most 20 s).
bool waitUntilAccepting(std::uint16_t port) {
    const auto end = Clock::now() + 20s;
    while (Clock::now() < end) {
        const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool accepted = ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(descriptor);
        if (accepted) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

struct Bed {
    testbed::ScopedHome home;
    std::unique_ptr<Far> farEnd;
    testbed::FakeBackend backend{testbed::sharedSessionAuthority()};
    testbed::FakeTokenIssuer issuer{backend};
    std::shared_ptr<parlon::NetworkEngine> engine;
    std::shared_ptr<sorvex::ProxyModule> module;
    std::shared_ptr<StatusRecorder> observer = std::make_shared<StatusRecorder>();
    std::shared_ptr<NoSystemProxy> control = std::make_shared<NoSystemProxy>();
    std::filesystem::path document;

    bool setUp() {
        auto made = Far::create(kPassword, testbed::sharedSessionAuthority());
        if (!made) {
            std::fprintf(stderr, "far end: %s\n", made.error().c_str());
            return false;
        }
        farEnd = std::move(*made);
        std::string reversed(kPassword);
        std::reverse(reversed.begin(), reversed.end());
        parlon::ProxyServer server;
        server.host = std::string(Far::kServerAddress);
        server.port = Far::kPlainPort;
        server.password = reversed;
        server.encryption = std::string(Far::kCipher);
        backend.setAnswer("POST", "/api/server/xi/",
                          testbed::FakeAnswer::json({{"success", true},
                                                     {"data",
                                                      {{"region", "nl-ams"}, {"regionName", "Amsterdam"},
                                                       {"regionDescription", "Netherlands, Amsterdam"}, {"type", 1},
                                                       {"protocol", "sws"}, {"port", server.port}, {"host", server.host},
                                                       {"password", reversed}, {"encryption", server.encryption},
                                                       {"plugin_tls", 0}, {"plugin_path", ""}, {"plugin_host", ""}}}}));
        auto signedIn = testbed::signedInEngine(backend);
        if (!signedIn) {
            std::fprintf(stderr, "backend client: %s\n", signedIn.error().c_str());
            return false;
        }
        engine = *signedIn;
        module = sorvex::ProxyModule::create({.serverAccessor = engine,
                                              .networkErrorHandler = tessary::NetworkErrorHandler::create()});
        module->setProxyControl(control);
        module->addObserver(observer);

        // The same document the module writes, kept aside for the bare core.
        sorvex::ShadowsocksConfigurator configurator;
        const auto written = configurator.setConfiguration(sorvex::ProxyConfiguration(server, kLocalPort));
        if (!written) return false;
        document = home.root() / "bare-core.json";
        std::filesystem::copy_file(*written, document);
        std::filesystem::remove(*written);
        return true;
    }

    // Waits until the observer has heard `count` statuses in all, the last one `status`.
    bool heard(std::size_t count, ProxyStatus status) const {
        return observer->statuses.waitForCount(count, 20s) && observer->statuses.values()[count - 1] == status;
    }

    bool stop() {
        testbed::Recorder<bool> done;
        module->disconnect([&done] { done.record(true); });
        return done.waitForCount(1, 20s);
    }
};

Bed* bed = nullptr;

constexpr const char* kRunning = "until running";
constexpr const char* kAccepting = "until accepting";
constexpr const char* kBare = "bare core accepting";

void startUntilRunning(benchmark::State& state) {
    for (auto _ : state) {
        const auto before = bed->observer->statuses.count();
        tavrin_bench::timed(state, kRunning, [&] {
            bed->module->start(sorvex::ProxyProtocol::shadowsocks, "nl-ams");
            if (!bed->heard(before + 2, ProxyStatus::running)) state.SkipWithError("never running");
        });
        if (!bed->stop()) state.SkipWithError("never stopped");
    }
}

void startUntilAccepting(benchmark::State& state) {
    for (auto _ : state) {
        const auto before = bed->observer->statuses.count();
        tavrin_bench::timed(state, kAccepting, [&] {
            bed->module->start(sorvex::ProxyProtocol::shadowsocks, "nl-ams");
            if (!waitUntilAccepting(kLocalPort)) state.SkipWithError("the port never accepted");
        });
        if (!bed->heard(before + 2, ProxyStatus::running) || !bed->stop()) state.SkipWithError("never stopped");
    }
}

void bareCoreUntilAccepting(benchmark::State& state) {
    for (auto _ : state) {
        testbed::Recorder<int> ended;
        std::optional<platform::ChildProcess> core;
        tavrin_bench::timed(state, kBare, [&] {
            auto spawned = platform::ChildProcess::spawn(
                {.path = TAVRIN_V2RAY_PATH, .arguments = {"-config", bed->document.string()}},
                {.outputLine = {}, .errorLine = {}, .termination = [&ended](int status) { ended.record(status); }});
            if (spawned) core.emplace(std::move(*spawned));
            if (!core || !waitUntilAccepting(kLocalPort)) state.SkipWithError("the bare core never accepted");
        });
        if (core) core->signal(SIGTERM);
        if (!ended.waitForCount(1, 20s)) state.SkipWithError("the bare core never ended");
    }
}

}  // namespace

BENCHMARK(startUntilRunning)->Iterations(1)->Repetitions(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(startUntilAccepting)->Iterations(1)->Repetitions(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bareCoreUntilAccepting)->Iterations(1)->Repetitions(20)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Before any thread: every thread, the core's spawner among them, shares the namespace.
    if (const auto entered = Far::enterOwnNetworkNamespace(); !entered) {
        std::fprintf(stderr, "%s\n", entered.error().c_str());
        return 1;
    }
    // The sides' repetitions interleave, so that a change in the machine's load falls on all of them.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    auto owned = std::make_unique<Bed>();
    if (!owned->setUp()) {
        std::fprintf(stderr, "the proxy's test bed could not be set up\n");
        return 1;
    }
    bed = owned.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bed->module->invalidate();

    const auto& samples = tavrin_bench::samples();
    if (samples.contains(kBare)) {
        const double bare = tavrin_bench::median(samples.at(kBare));
        std::printf("\nmedians (ms), interleaved:\n");
        for (const char* name : {kRunning, kAccepting, kBare}) {
            if (!samples.contains(name)) continue;
            const double value = tavrin_bench::median(samples.at(name));
            std::printf("  %-20s %8.1f  / bare core %5.2f  (%zu samples)\n", name, value, value / bare,
                        samples.at(name).size());
        }
    }
    return 0;
}
