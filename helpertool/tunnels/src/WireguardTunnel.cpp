#include "helpertool/tunnels/WireguardTunnel.h"

#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "ChildExitLatch.h"
#include "helper/protocol/Selectors.h"
#include "helpertool/HelperEvents.h"
#include "helpertool/HostLookup.h"
#include "helpertool/Paths.h"
#include "helpertool/Resolver.h"
#include "helpertool/Tools.h"
#include "helpertool/tunnels/TunnelSettings.h"
#include "helpertool/tunnels/UapiSocket.h"
#include "platform/dispatch/TimerService.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"

namespace helpertool::tunnels {

namespace {

namespace callbacks = helper::protocol::callbacks;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr auto kSocketBound = 5s;
constexpr auto kTermGrace = 3s;
constexpr auto kPollConnecting = 100ms;
constexpr auto kPollConnected = 1s;

constexpr const char* kSrcValidMark = "/proc/sys/net/ipv4/conf/all/src_valid_mark";

// A sysctl's value without its line end; none when it cannot be read or is not a small number.
std::optional<std::string> readSetting(const std::filesystem::path& file) {
    const auto bytes = platform::readFile(file, 64);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty() || text.size() > 10 ||
        !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return text;
}

std::optional<IPAddress> resolveHost(const std::string& host) {
    const auto answers = lookUpHostNames({host}, kSocketBound);
    if (answers.empty() || answers.front().empty()) return std::nullopt;
    return answers.front().front();
}

}  // namespace

struct WireguardTunnel::Run {
    std::uint64_t generation = 0;
    std::optional<platform::ChildProcess> child;
    std::shared_ptr<ChildExitLatch> exit = std::make_shared<ChildExitLatch>();
    bool dnsApplied = false;
    // The start's bound, cancelled at the first handshake, and the next poll: both go with the run.
    platform::TimerHandle startBound;
    platform::TimerHandle poll;
};

std::shared_ptr<WireguardTunnel> WireguardTunnel::create(const TunnelContext& context, std::shared_ptr<const TunnelChildren> children,
                                                         std::shared_ptr<platform::DispatchQueue> queue) {
    return std::shared_ptr<WireguardTunnel>(new WireguardTunnel(context, std::move(children), std::move(queue)));
}

WireguardTunnel::WireguardTunnel(const TunnelContext& context, std::shared_ptr<const TunnelChildren> children,
                                 std::shared_ptr<platform::DispatchQueue> queue)
    : context_(context),
      children_(std::move(children)),
      queue_(std::move(queue)),
      output_(platform::DispatchQueue::serial("tavrin-helper.wireguard-go")),
      program_(context.tools.config().program("wireguard_go")),
      interface_(wireguardInterface(context.tools.config())) {}

WireguardTunnel::~WireguardTunnel() = default;

void WireguardTunnel::setState(std::int64_t state) {
    state_.store(state);
    context_.events.send(callbacks::handleWireguardStatus, Json::array({state}));
}

void WireguardTunnel::refuse(const std::string& reason) {
    context_.events.send(callbacks::handleWireguardError, Json::array({reason, true}));
    // A refused start starts nothing and stops nothing: the caller hears it as an ended attempt.
    context_.events.send(callbacks::handleWireguardStatus, Json::array({wireguard_state::disconnected}));
}

bool WireguardTunnel::ip(std::vector<std::string> arguments) const {
    return context_.tools.succeeds("ip", std::move(arguments));
}

void WireguardTunnel::start(const helper::protocol::MLWireguardConfiguration& configuration,
                            const std::string& toolPath, const std::function<void()>& stopRunning) {
    // A path from the caller would run as root: only the configured program runs.
    std::error_code error;
    const auto asked = std::filesystem::canonical(toolPath, error);
    const auto configured = program_ ? std::filesystem::canonical(*program_, error) : std::filesystem::path();
    if (!program_ || configured.empty()) return refuse("this helper has no wireguard-go");
    if (asked.empty() || asked != configured) return refuse("the tool path is not the helper's wireguard-go");

    auto request = checkWireguardConfiguration(configuration, resolveHost);
    if (!request) return refuse(request.error());
    if (request->markIgnored) {
        context_.events.generalLog("WireGuard: the configuration's firewall mark is ignored; the helper's is always 51820");
    }

    stopRunning();
    run_ = std::make_unique<Run>();
    run_->generation = ++generation_;
    setState(wireguard_state::connecting);
    // A peer that never answers gets handshake initiations for ever: the start has a bound, past
    // which the clients hear a fatal error and the tunnel's end instead of "connecting" without end.
    const auto bound = tunnelStartBound(context_.tools.config());
    run_->startBound = platform::TimerService::shared().schedule(
        bound, std::nullopt, queue_, [weak = weak_from_this(), generation = run_->generation, bound] {
            const auto self = weak.lock();
            if (!self || !self->run_ || self->run_->generation != generation) return;
            // A handshake made since the last poll counts.
            self->poll(generation, false);
            if (self->state_.load() == wireguard_state::connecting) self->fail(startBoundFailure(bound));
        });
    if (const auto failure = bringUp(*request)) return fail(*failure);
    schedulePoll(run_->generation);
}

std::optional<std::string> WireguardTunnel::bringUp(const WireguardRequest& request) {
    const auto generation = run_->generation;
    const auto exit = run_->exit;
    std::weak_ptr<WireguardTunnel> weak = weak_from_this();
    auto& events = context_.events;
    platform::ProcessHandlers handlers{
        .outputLine = {},
        .errorLine = {},
        .termination =
            [weak, generation, exit, queue = queue_](int status) {
                exit->set(status);
                queue->async([weak, generation, status] {
                    if (const auto self = weak.lock()) self->exited(generation, status);
                });
            },
    };
    const auto line = [weak, generation, &events, queue = queue_](const std::string& text) {
        // The fatal texts the back-end counts come as errors; everything else is an event.
        if (isWireguardErrorLine(text)) {
            events.send(callbacks::handleWireguardError, Json::array({text, true}));
        } else {
            events.send(callbacks::handleWireguardEvent, Json::array({text}));
        }
        if (reportsHandshake(text)) {
            queue->async([weak, generation] {
                if (const auto self = weak.lock()) self->poll(generation, false);
            });
        }
    };
    handlers.outputLine = line;
    handlers.errorLine = line;
    // A socket left by a killed wireguard-go would look ready before the new one listens.
    const auto socket = uapiSocketPath(interface_);
    std::error_code ignored;
    std::filesystem::remove(socket, ignored);
    auto child = platform::ChildProcess::spawn(
        {.path = program_->string(), .arguments = {"-f", interface_}, .environment = std::vector<std::string>{"LOG_LEVEL=verbose"}},
        std::move(handlers), output_);
    if (!child) return "wireguard-go could not start: " + child.error().description();
    run_->child.emplace(std::move(*child));
    children_->record(kChildKind, run_->child->pid());

    switch (awaitUapiListener(socket, kSocketBound, [&exit] { return exit->hasEnded(); })) {
        case UapiWait::listening:
            break;
        case UapiWait::ended:
            return "wireguard-go ended before opening its control socket";
        case UapiWait::timedOut:
            return "wireguard-go opened no control socket within 5 s";
    }

    std::string set = uapiSetRequest(request.uapi);
    auto answer = uapiExchange(socket, set);
    wipeText(set);
    if (!answer) return "wireguard-go could not be configured: " + answer.error();
    const auto configured = parseUapiGetAnswer(*answer);
    wipeText(*answer);
    if (configured.error != 0) return "wireguard-go refused the configuration";

    for (const auto& address : request.addresses) {
        if (!ip({"address", "add", address.text(), "dev", interface_})) return "the address could not be set";
    }
    if (!ip({"link", "set", "dev", interface_, "mtu", "1420", "up"})) return "the link could not be brought up";
    // Without -force, ip stops at the first command that fails and says so in its status.
    for (const auto& batch : familyBatches(routeCommands(interface_, request.allowedIPs))) {
        if (!context_.tools.succeeds("ip", {batch.family, "-batch", "-"}, batch.lines)) {
            return "the tunnel's routes could not be set";
        }
    }
    // The tunnel's own packets carry the mark; their replies must pass the reverse-path check.
    if (std::ranges::any_of(request.allowedIPs, [](const CIDR& cidr) { return cidr.prefix == 0 && cidr.address.family == AF_INET; })) {
        setSrcValidMark();
    }
    if (!request.dns.empty()) {
        run_->dnsApplied = true;
        if (!context_.resolver.apply({.owner = ResolverOwner::wireguard(),
                                      .servers = request.dns,
                                      .helperLink = interface_,
                                      .routeTarget = std::nullopt})) {
            return "the tunnel's DNS could not be set";
        }
    }
    return std::nullopt;
}

void WireguardTunnel::fail(const std::string& reason) {
    context_.events.send(callbacks::handleWireguardError, Json::array({reason, true}));
    tearDown();
    setState(wireguard_state::disconnected);
}

void WireguardTunnel::schedulePoll(std::uint64_t generation) {
    const auto delay = state_.load() == wireguard_state::connecting ? kPollConnecting : kPollConnected;
    std::weak_ptr<WireguardTunnel> weak = weak_from_this();
    run_->poll = platform::TimerService::shared().schedule(delay, std::nullopt, queue_, [weak, generation] {
        if (const auto self = weak.lock()) self->poll(generation, true);
    });
}

void WireguardTunnel::poll(std::uint64_t generation, bool reschedule) {
    if (!run_ || run_->generation != generation) return;
    auto answer = uapiExchange(uapiSocketPath(interface_), "get=1\n\n");
    if (answer) {
        // Only the handshake is read; the rest, the private key among it, goes unlogged.
        const auto reading = parseUapiGetAnswer(*answer);
        wipeText(*answer);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
        const auto next = nextWireguardState(state_.load(), reading.lastHandshakeSeconds, now.count());
        if (next == wireguard_state::connected) run_->startBound.cancel();
        if (next != state_.load()) setState(next);
    }
    if (reschedule) schedulePoll(generation);
}

void WireguardTunnel::exited(std::uint64_t generation, int status) {
    if (!run_ || run_->generation != generation) return;
    context_.events.send(callbacks::handleWireguardError,
                         Json::array({"wireguard-go exited with status " + std::to_string(status), true}));
    tearDown();
    setState(wireguard_state::disconnected);
}

void WireguardTunnel::stop() {
    if (!run_) {
        setState(wireguard_state::disconnected);
        return;
    }
    setState(wireguard_state::disconnecting);
    tearDown();
    setState(wireguard_state::disconnected);
}

// One ip for each family, not one for each rule: most of the deletions find nothing to delete,
// which is why the batch is forced on past them.
void WireguardTunnel::removeRulesAndRoutes() {
    for (const auto& batch : familyBatches(removalCommands(interface_))) {
        context_.tools.run("ip", {batch.family, "-force", "-batch", "-"}, batch.lines);
    }
}

void WireguardTunnel::tearDown() {
    const auto run = std::move(run_);
    removeRulesAndRoutes();
    restoreSrcValidMark();
    if (run && run->dnsApplied) context_.resolver.restore(ResolverOwner::wireguard());
    if (run && run->child) {
        run->child->signal(SIGTERM);
        if (!run->exit->await(kTermGrace)) {
            run->child->signal(SIGKILL);
            run->exit->await(kTermGrace);
        }
        children_->forget(kChildKind);
    }
    removeLink();
}

void WireguardTunnel::clearLeftovers() {
    if (program_) children_->endLeftover(kChildKind, *program_);
    removeRulesAndRoutes();
    restoreSrcValidMark();
    removeLink();
}

std::filesystem::path WireguardTunnel::savedSrcValidMark() const {
    return children_->folder() / "src_valid_mark";
}

void WireguardTunnel::setSrcValidMark() {
    const auto before = readSetting(kSrcValidMark);
    if (before == "1") return;
    // Kept before the change, so that the start after a crash puts it back. A value an earlier run
    // kept and never put back is the machine's own: it is not replaced.
    if (before && !std::filesystem::exists(savedSrcValidMark())) {
        if (!platform::writeFileAtomically(savedSrcValidMark(), *before + "\n", 0600,
                                           platform::Durability::programCrash)) {
            context_.events.generalLog(
                "WireGuard: src_valid_mark's value could not be kept; it stays set after the tunnel");
        }
    }
    std::ofstream(kSrcValidMark) << "1\n";
}

void WireguardTunnel::restoreSrcValidMark() {
    const auto saved = readSetting(savedSrcValidMark());
    if (saved) std::ofstream(kSrcValidMark) << *saved << "\n";
    std::error_code ignored;
    std::filesystem::remove(savedSrcValidMark(), ignored);
}

void WireguardTunnel::removeLink() {
    ip({"link", "del", "dev", interface_});
    // wireguard-go removes its socket when it ends on SIGTERM, not when it is killed.
    std::error_code ignored;
    std::filesystem::remove(uapiSocketPath(interface_), ignored);
}

}  // namespace helpertool::tunnels
