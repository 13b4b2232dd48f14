// vpn_connect: connect time on the network test bed, one case per protocol, each side of a case
// timed in alternating rounds (the order rotates every round, so no side always meets a warmer
// machine). Run as root:
//   build-bench/bin/vpn_connect [--runs N]   (N rounds per case, 20 by default)
//
// WireGuard, until the first completed handshake:
//   communicator   the program's engine signed in on the fake backend (its server lists name the
//                  bed's servers): the connection communicator's connect() with WireGuard chosen,
//                  until its observer hears connected; it asks the bed's session server to start a
//                  session first, as the program does
//   core           the connection core's start(wireguard, region) over the real back-end, the real
//                  helper client and the helper program, until its status observer hears connected
//   helper client  the same configuration straight to the helper client, until it reports connected
//   by hand        bench/wireguard_connect_bare.sh: wireguard-go, wg and ip, started once in the
//                  client's namespace, as the helper program is
// OpenVPN over UDP, until "Initialization Sequence Completed":
//   communicator   as for WireGuard, with OpenVPN over UDP chosen
//   core           as for WireGuard, over the OpenVPN back-end
//   helper client  the same text and credentials straight to the helper client
//   by hand        bench/openvpn_connect_bare.sh: openvpn --config on the same text with the
//                  helper's own lines, the pushed DNS servers set as the helper sets them
// It prints each side's median and 90th percentile and the ratio of each median to the one by hand.
// For the sides through the helper it also prints when the client heard wireguard-go's "Received
// handshake response" or openvpn's "Peer Connection Initiated": what comes after that line is the
// helper's setup and its report, not the exchange with the server.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BareRounds.h"
#include "BedEngine.h"
#include "ConduxaFixture.h"
#include "SingleBackendProvider.h"
#include "TunnelClient.h"
#include "WireguardTestSupport.h"
#include "grelwin/WireguardManager.h"
#include "pelorin/BaseKey.h"
#include "tarnel/OpenVPNManager.h"
#include "tavrin/ConnectionCommunicatior.h"
#include "tessary/ConnectionStateObserver.h"
#include "testbed/WaitFor.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using helpertool::tunnels::testing::TunnelClient;
using tessary::ConnectionState;
using tessary::VPNStatus;
using testbed::NetworkBed;
using namespace std::chrono_literals;

constexpr auto kBound = 20s;

using tavrin_bench::percentile;

// Each value an observer hears, with the moment it heard it.
template <class Value>
class TimedValues {
public:
    struct Heard {
        Value value;
        Clock::time_point at;
    };

    void hear(Value value) { heard.record({value, Clock::now()}); }

    // When the first `value` after the first `from` was heard.
    std::optional<Clock::time_point> firstAfter(std::size_t from, Value value) const {
        const auto values = heard.values();
        for (std::size_t index = from; index < values.size(); ++index) {
            if (values[index].value == value) return values[index].at;
        }
        return std::nullopt;
    }

    testbed::Recorder<Heard> heard;
};

// Each status the core announces.
class TimedStatusObserver : public tessary::VPNStatusObserver, public TimedValues<VPNStatus> {
public:
    void vpnStatusDidChange(VPNStatus status) override { hear(status); }
};

// Each state the communicator announces.
class TimedStateObserver : public tessary::ConnectionStateObserver, public TimedValues<ConnectionState> {
public:
    void connectionStateObservee(tessary::ConnectionStateObservee&, ConnectionState state) override {
        hear(state);
    }
};

// When the tunnel program wrote a line holding `phrase`, as the helper client heard it: the helper
// forwards wireguard-go's lines and openvpn's management log as they come, so such a line splits
// the tunnel program's own exchange with the server from the helper's setup around it.
class PhraseClock : public helper::HelperWireguardLogObserver, public helper::HelperOpenVPNLogObserver {
public:
    explicit PhraseClock(std::string phrase) : phrase_(std::move(phrase)) {}

    void handleMessage(const std::string& text) override { heardText(text); }
    void handleVPNError(const std::string&, bool) override {}
    void handleLog(const std::string& text) override { heardText(text); }
    void handleVPNError(const std::string&, const std::optional<std::string>&, bool) override {}

    // The first one heard after the first `from`, in milliseconds after `start`.
    std::optional<double> after(std::size_t from, Clock::time_point start) const {
        const auto values = heard.values();
        if (values.size() <= from) return std::nullopt;
        return Milliseconds(values[from] - start).count();
    }

    const std::string& phrase() const { return phrase_; }
    testbed::Recorder<Clock::time_point> heard;

private:
    void heardText(const std::string& text) {
        if (text.find(phrase_) != std::string::npos) heard.record(Clock::now());
    }

    std::string phrase_;
};

// One round of one side: until connected and, where it is heard, until the case's phrase.
struct Timing {
    double connected;
    std::optional<double> phrase;
};

// The connection core over one real back-end (the bed's server its only region), as the
// application builds it over the helper client.
struct Core {
    partola::VPNProtocol protocol;
    std::shared_ptr<partola::VPNBackend> backend;
    std::shared_ptr<conduxa::testing::ScriptedServerSource> source =
        std::make_shared<conduxa::testing::ScriptedServerSource>();
    std::shared_ptr<conduxa::Conduxa> module;
    std::shared_ptr<TimedStatusObserver> observer = std::make_shared<TimedStatusObserver>();

    Core(partola::VPNProtocol protocol, std::shared_ptr<partola::VPNBackend> backend,
         gorvath::VPNServer record)
        : protocol(protocol), backend(std::move(backend)) {
        source->answerAlways(std::move(record));
        module = conduxa::Conduxa::configured([this](conduxa::Conduxa::Context& context) {
            context.gorvathProvider = source;
            context.networkErrorHandler = tessary::NetworkErrorHandler::create();
            context.managerProvider =
                std::make_shared<conduxa::testing::SingleBackendProvider>(this->protocol, this->backend);
            context.publicKeyProvider = std::make_shared<conduxa::testing::FixedPublicKey>();
        });
        module->addObserver(observer);
    }
};

// start(protocol, region) until the observer hears connected; then a stop until its completion
// has run and the observer heard disconnected. The main queue is drained while waiting.
std::optional<Timing> coreRound(Core& core, const PhraseClock* phrases) {
    const auto from = core.observer->heard.count();
    const auto phrasesBefore = phrases ? phrases->heard.count() : 0;
    const auto start = Clock::now();
    core.module->start(core.protocol, "bed");
    std::optional<Clock::time_point> connected;
    testbed::waitFor(
        [&] { return (connected = core.observer->firstAfter(from, VPNStatus::connected)).has_value(); },
        kBound);
    const auto stopping = core.observer->heard.count();
    const auto stopped = std::make_shared<testbed::Recorder<int>>();
    core.module->stop([stopped] { stopped->record(1); });
    const bool down = testbed::waitFor(
        [&] {
            return stopped->count() == 1 &&
                   core.observer->firstAfter(stopping, VPNStatus::disconnected).has_value();
        },
        kBound);
    if (!connected || !down) {
        std::cerr << "the core did not connect and stop; it heard:";
        for (const auto& heard : core.observer->heard.values())
            std::cerr << " " << tessary::description(heard.value);
        std::cerr << "\n";
        return std::nullopt;
    }
    return Timing{.connected = Milliseconds(*connected - start).count(),
                  .phrase = phrases ? phrases->after(phrasesBefore, start) : std::nullopt};
}

// connect() with the protocol chosen beforehand, until the observer hears connected; then a
// disconnect until its completion has run and the observer heard disconnected.
std::optional<Timing> communicatorRound(tavrin::ConnectionCommunicatior& communicator,
                                        const TimedStateObserver& observer, const PhraseClock* phrases) {
    const auto from = observer.heard.count();
    const auto phrasesBefore = phrases ? phrases->heard.count() : 0;
    const auto start = Clock::now();
    communicator.connect();
    std::optional<Clock::time_point> connected;
    testbed::waitFor(
        [&] { return (connected = observer.firstAfter(from, ConnectionState::connected)).has_value(); },
        kBound);
    const auto stopping = observer.heard.count();
    const auto stopped = std::make_shared<testbed::Recorder<int>>();
    communicator.disconnect([stopped] { stopped->record(1); });
    const bool down = testbed::waitFor(
        [&] {
            return stopped->count() == 1 &&
                   observer.firstAfter(stopping, ConnectionState::disconnected).has_value();
        },
        kBound);
    if (!connected || !down) {
        std::cerr << "the communicator did not connect and disconnect; it heard:";
        for (const auto& heard : observer.heard.values())
            std::cerr << " " << tessary::description(heard.value);
        std::cerr << "\n";
        return std::nullopt;
    }
    return Timing{.connected = Milliseconds(*connected - start).count(),
                  .phrase = phrases ? phrases->after(phrasesBefore, start) : std::nullopt};
}

// Through the helper client: `send` starts the tunnel, `stop` ends it; timed until status 1.
std::optional<Timing> helperRound(TunnelClient& client, const std::function<void()>& send,
                                  const std::function<void()>& stop, const PhraseClock* phrases) {
    const auto phrasesBefore = phrases ? phrases->heard.count() : 0;
    const auto start = Clock::now();
    send();
    const bool connected = client.awaitStatus(1, kBound);
    const Milliseconds took = Clock::now() - start;
    stop();
    if (!client.awaitStatus(0, kBound) || !connected) {
        std::cerr << "the helper's tunnel did not connect and stop:\n" << client.transcript();
        return std::nullopt;
    }
    return Timing{.connected = took.count(),
                  .phrase = phrases ? phrases->after(phrasesBefore, start) : std::nullopt};
}

// A round by hand: no phrase, the helper is not in it.
std::optional<Timing> byHand(std::optional<double> took) {
    if (!took) return std::nullopt;
    return Timing{.connected = *took, .phrase = std::nullopt};
}

struct Side {
    std::string name;
    std::function<std::optional<Timing>()> round;
    std::vector<double> took{};
    std::vector<double> phrases{};
};

struct Case {
    std::string name;
    std::string until;
    std::string phrase;       // the line that splits the rounds through the helper
    std::vector<Side> sides;  // the last one is by hand, the reference of the ratios
};

bool runCase(Case& measured, int runs) {
    const auto count = measured.sides.size();
    for (int round = 0; round < runs; ++round) {
        for (std::size_t turn = 0; turn < count; ++turn) {
            auto& side = measured.sides[(static_cast<std::size_t>(round) + turn) % count];
            const auto took = side.round();
            if (!took) {
                std::cerr << measured.name << ", " << side.name << ": round " << round + 1 << " failed\n";
                return false;
            }
            side.took.push_back(took->connected);
            if (took->phrase) side.phrases.push_back(*took->phrase);
        }
    }
    std::printf("%s: %d rounds, start until %s (ms)\n", measured.name.c_str(), runs, measured.until.c_str());
    const double reference = percentile(measured.sides.back().took, 0.5);
    for (const auto& side : measured.sides) {
        const double median = percentile(side.took, 0.5);
        std::printf("  %-14s median %8.1f  p90 %8.1f  median / by hand %6.2f", side.name.c_str(), median,
                    percentile(side.took, 0.9), median / reference);
        if (!side.phrases.empty()) {
            std::printf("  (\"%s\" heard: median %.1f, %zu of %zu rounds)", measured.phrase.c_str(),
                        percentile(side.phrases, 0.5), side.phrases.size(), side.took.size());
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    return true;
}

// The communicator's side of a case: the protocol is chosen before every round, as the other
// case's rounds chose theirs.
Side communicatorSide(BedEngine* engine, const TimedStateObserver* observer,
                      tessary::ConnectionProtocol protocol, const PhraseClock* phrases) {
    return {.name = "communicator", .round = [engine, observer, protocol, phrases] {
                engine->chooseProtocol(protocol);
                return communicatorRound(*engine->communicator(), *observer, phrases);
            }};
}

// The bed's peer as the backend would send it. No DNS: the bare steps set none either.
gorvath::VPNServer wireguardRecord(const NetworkBed& bed) {
    auto record = conduxa::testing::server("bed", "wg");
    record.endpoint = NetworkBed::kServerAddress;
    record.port = NetworkBed::kWireguardPort;
    record.publicKey = bed.wireguardServerPublicKey();
    record.address =
        std::string(NetworkBed::kWireguardClientAddress) + "," + NetworkBed::kWireguardClientAddress6;
    record.dns = std::vector<std::string>{};
    return record;
}

gorvath::VPNServer openvpnRecord(const NetworkBed& bed) {
    auto record = conduxa::testing::server("bed", "udp");
    record.username = NetworkBed::kOpenvpnUsername;
    record.password = NetworkBed::kOpenvpnPassword;
    record.config = bed.openvpnClientConfig();
    return record;
}

// The pointers outlive the case: they are main's.
Case wireguardCase(NetworkBed* bed, TunnelClient* client, Side communicator, Core* core,
                   const PhraseClock* handshakes, tavrin_bench::BareSteps* bare) {
    auto configuration = helpertool::tunnels::testing::bedConfiguration(*bed);
    configuration.dns.reset();
    return Case{
        .name = "wireguard",
        .until = "the first handshake",
        .phrase = handshakes->phrase(),
        .sides = {
            std::move(communicator),
            {.name = "core", .round = [core, handshakes] { return coreRound(*core, handshakes); }},
            {.name = "helper client",
             .round =
                 [client, configuration, handshakes] {
                     auto& communicator = client->communicator();
                     return helperRound(
                         *client,
                         [&] { communicator.startWireguardTunnel(configuration, "/usr/bin/wireguard-go"); },
                         [&] { communicator.stopWireguardTunnel(); }, handshakes);
                 }},
            {.name = "by hand", .round = [bare] { return byHand(bare->round()); }},
        }};
}

Case openvpnCase(NetworkBed* bed, TunnelClient* client, Side communicator, Core* core,
                 const PhraseClock* initiated, tavrin_bench::BareSteps* bare) {
    return Case{.name = "openvpn-udp",
                .until = "\"Initialization Sequence Completed\"",
                .phrase = initiated->phrase(),
                .sides = {
                    std::move(communicator),
                    {.name = "core", .round = [core, initiated] { return coreRound(*core, initiated); }},
                    {.name = "helper client",
                     .round =
                         [bed, client, initiated] {
                             auto& communicator = client->communicator();
                             return helperRound(
                                 *client,
                                 [&] {
                                     communicator.startOpenVPNTunnel(NetworkBed::kOpenvpnUsername,
                                                                     NetworkBed::kOpenvpnPassword,
                                                                     bed->openvpnClientConfig());
                                 },
                                 [&] { communicator.stopOpenVPNTunnel(); }, initiated);
                         }},
                    {.name = "by hand", .round = [bare] { return byHand(bare->round()); }},
                }};
}

}  // namespace

int main(int argc, char** argv) {
    const auto counted = tavrin_bench::runsArgument(argc, argv, 20, "vpn_connect");
    if (!counted) return 2;
    const int runs = *counted;
    auto made = helpertool::tunnels::testing::startBedWithHelper(
        "e12b", {.wireguardServer = true, .openvpnServer = true});
    if (!made) {
        std::cerr << "no bed: " << made.error() << "\n";
        return 1;
    }
    auto& bed = *made->bed;
    const auto client = TunnelClient::create(made->helper->socket());
    const auto communicator = client->communicator().shared_from_this();

    // The application's one helper client under both back-ends, each under a core of its own.
    const auto key = pelorin::BaseKey::fromBase64(bed.wireguardClientPrivateKey());
    grelwin::testing::FakeInterfaceNotifier notifier;
    Core wireguard(partola::VPNProtocol::wireguard,
                   grelwin::WireguardManager::create(communicator,
                                                     std::make_shared<grelwin::testing::FakeKeyProvider>(
                                                         std::vector{pelorin::PrivateKey(*key)}),
                                                     notifier, nullptr),
                   wireguardRecord(bed));
    Core openvpn(partola::VPNProtocol::udp, tarnel::OpenVPNManager::create(communicator), openvpnRecord(bed));

    // Started once, in the client's namespace, as the helper program was.
    auto wireguardByHand = tavrin_bench::BareSteps::wireguard(bed, bed.newWireguardInterface('b'));
    auto openvpnByHand = tavrin_bench::BareSteps::openvpn(bed);
    if (!wireguardByHand || !openvpnByHand) {
        std::cerr << (wireguardByHand ? openvpnByHand.error() : wireguardByHand.error()) << "\n";
        return 1;
    }

    // The program's engine on the same helper program, beside the cores.
    auto engine = BedEngine::start(bed, made->helper->socket());
    if (!engine) {
        std::cerr << "no engine: " << engine.error() << "\n";
        return 1;
    }
    const auto states = std::make_shared<TimedStateObserver>();
    (*engine)->communicator()->addObserver(states);

    std::vector<Case> cases;
    const auto handshakes = std::make_shared<PhraseClock>("Received handshake response");
    communicator->addObserver(std::weak_ptr<helper::HelperWireguardLogObserver>(handshakes));
    const auto initiated = std::make_shared<PhraseClock>("Peer Connection Initiated");
    communicator->addObserver(std::weak_ptr<helper::HelperOpenVPNLogObserver>(initiated));
    // The engine's helper client hears its own tunnels' lines.
    const auto engineHandshakes = std::make_shared<PhraseClock>(handshakes->phrase());
    const auto engineInitiated = std::make_shared<PhraseClock>(initiated->phrase());
    (*engine)->helperClient()->addObserver(
        std::weak_ptr<helper::HelperWireguardLogObserver>(engineHandshakes));
    (*engine)->helperClient()->addObserver(std::weak_ptr<helper::HelperOpenVPNLogObserver>(engineInitiated));
    cases.push_back(wireguardCase(&bed, client.get(),
                                  communicatorSide(engine->get(), states.get(),
                                                   tessary::ConnectionProtocol::wg, engineHandshakes.get()),
                                  &wireguard, handshakes.get(), wireguardByHand->get()));
    cases.push_back(openvpnCase(&bed, client.get(),
                                communicatorSide(engine->get(), states.get(),
                                                 tessary::ConnectionProtocol::udp, engineInitiated.get()),
                                &openvpn, initiated.get(), openvpnByHand->get()));
    bool passed = true;
    for (auto& measured : cases) passed = runCase(measured, runs) && passed;
    // One-shots that never fired hold the cores, which hold the back-ends and the helper client.
    for (const auto status : platform::allCases<VPNStatus>()) communicator->clear(status);
    return passed ? 0 : 1;
}
