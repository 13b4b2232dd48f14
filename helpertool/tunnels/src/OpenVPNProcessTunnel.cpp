#include "helpertool/tunnels/OpenVPNProcessTunnel.h"

#include <signal.h>

#include <chrono>
#include <utility>

#include "ChildExitLatch.h"
#include "helper/protocol/Selectors.h"
#include "helpertool/HelperEvents.h"
#include "helpertool/Paths.h"
#include "helpertool/Resolver.h"
#include "helpertool/Tools.h"
#include "helpertool/tunnels/OpenVPNDns.h"
#include "helpertool/tunnels/OpenVPNServerRoute.h"
#include "helpertool/tunnels/TunnelSettings.h"
#include "platform/dispatch/TimerService.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"

namespace helpertool::tunnels {

namespace {

namespace callbacks = helper::protocol::callbacks;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr auto kManagementConnectBound = 5s;
constexpr auto kManagementStopBound = 5s;
constexpr auto kTerminateBound = 3s;
constexpr auto kKillBound = 3s;
// How long an ended openvpn's last management lines may take to arrive.
constexpr auto kLastLinesBound = 2s;

Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

struct OpenVPNProcessTunnel::Running {
    std::uint64_t generation = 0;
    std::optional<platform::ChildProcess> child;
    std::shared_ptr<ChildExitLatch> exit = std::make_shared<ChildExitLatch>();
    std::unique_ptr<ManagementSocket> management;
    std::shared_ptr<OpenVPNManagementSession> session;
    std::vector<IPAddress> configuredDns;
    // From OpenVPN's last ">UPDOWN:UP".
    std::vector<IPAddress> pushedDns;
    bool dnsApplied = false;
    // DNS was set at the last ">UPDOWN:UP" and no CONNECTED has followed it yet.
    bool dnsSetAtUp = false;
    bool stopping = false;
    // The start's bound, cancelled once the tunnel came up or ended; the wait for an ended
    // openvpn's last lines, cancelled when they came. No timer outlives the tunnel.
    platform::TimerHandle startBound;
    platform::TimerHandle lastLines;
    // An openvpn that ends by itself has its last word (AUTH_FAILED, a fatal line) on the
    // management socket: the tunnel ends once both the process and the socket have ended.
    bool processEnded = false;
    bool managementClosed = false;
};

std::shared_ptr<OpenVPNProcessTunnel> OpenVPNProcessTunnel::create(
    const TunnelContext& context, std::shared_ptr<const TunnelChildren> children,
    std::shared_ptr<platform::DispatchQueue> queue) {
    return std::shared_ptr<OpenVPNProcessTunnel>(
        new OpenVPNProcessTunnel(context, std::move(children), std::move(queue)));
}

OpenVPNProcessTunnel::OpenVPNProcessTunnel(const TunnelContext& context,
                                           std::shared_ptr<const TunnelChildren> children,
                                           std::shared_ptr<platform::DispatchQueue> queue)
    : context_(context),
      children_(std::move(children)),
      queue_(std::move(queue)),
      program_(context.tools.config().program("openvpn")),
      interface_(openvpnInterface(context.tools.config())) {}

std::optional<std::string> OpenVPNProcessTunnel::interfaceName() const {
    if (!program_) return std::nullopt;
    return interface_;
}

OpenVPNProcessTunnel::~OpenVPNProcessTunnel() = default;

std::filesystem::path OpenVPNProcessTunnel::folder() const {
    return context_.paths.privateFolder() / "openvpn";
}

std::string OpenVPNProcessTunnel::state() const {
    const std::lock_guard lock(stateMutex_);
    return state_;
}

void OpenVPNProcessTunnel::setState(const std::string& name) {
    const std::lock_guard lock(stateMutex_);
    state_ = name;
}

void OpenVPNProcessTunnel::sendEvent(const std::string& name, const std::optional<std::string>& message) {
    context_.events.send(callbacks::handleOpenVPNEvent, Json::array({name, optionalText(message)}));
}

void OpenVPNProcessTunnel::sendError(const std::string& text, bool fatal,
                                     const std::optional<std::string>& message) {
    context_.events.send(callbacks::handleOpenVPNError, Json::array({text, fatal, optionalText(message)}));
}

void OpenVPNProcessTunnel::refuse(const std::string& text) {
    sendError(text, true, std::nullopt);
    sendEvent("disconnected", std::nullopt);
}

void OpenVPNProcessTunnel::start(const std::string& username, const std::string& password,
                                 const std::string& config, const std::function<void()>& stopRunning) {
    // The management protocol is line-based: a line break in a credential would be a command.
    if (!isPlainText(username) || !isPlainText(password)) return refuse("invalid user name or password");
    auto checked = checkOpenVPNConfig(config);
    if (!checked) return refuse(checked.error());
    if (!program_) return refuse("this helper has no openvpn");
    stopRunning();
    launch(std::move(*checked), std::make_shared<OpenVPNManagementSession>(username, password));
}

void OpenVPNProcessTunnel::launch(OpenVPNClientConfig config,
                                  std::shared_ptr<OpenVPNManagementSession> session) {
    std::error_code error;
    std::filesystem::create_directories(folder(), error);
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all, error);
    removeFiles();
    const auto configuration = folder() / "client.conf";
    const auto managementSocket = folder() / "mgmt.sock";
    if (auto written = platform::writeFileAtomically(configuration, writeOpenVPNConfig(config), 0600,
                                                     platform::Durability::programCrash);
        !written) {
        return refuse("cannot write the OpenVPN configuration: " + written.error().description());
    }

    running_ = std::make_unique<Running>();
    Running& running = *running_;
    running.generation = ++generation_;
    running.session = std::move(session);
    running.configuredDns = std::move(config.dnsServers);
    setState("connecting");
    sendEvent("connecting", "starting OpenVPN");
    // openvpn retries an unreachable server for ever: the start has a bound, past which the
    // clients hear a fatal error and the tunnel's end instead of "connecting" without end.
    const auto bound = tunnelStartBound(context_.tools.config());
    running.startBound = platform::TimerService::shared().schedule(
        bound, std::nullopt, queue_, [weak = weak_from_this(), generation = running.generation, bound] {
            const auto self = weak.lock();
            if (!self || !self->running_ || self->running_->generation != generation ||
                self->running_->stopping) {
                return;
            }
            self->sendError(startBoundFailure(bound), true, std::nullopt);
            self->stop();
        });

    // No script hook: the environment a hook would get (pushed DNS, the route to the server) comes
    // over the management socket, which only root can reach, without a program started for it.
    const platform::ProcessLaunch launch{
        .path = program_->string(),
        .arguments = {"--config", configuration.string(), "--dev", interface_, "--dev-type", "tun",
                      "--management", managementSocket.string(), "unix", "--management-hold",
                      "--management-query-passwords", "--management-up-down", "--verb", "3"},
        .environment = std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
    };
    const auto weak = weak_from_this();
    const auto generation = running.generation;
    const auto output = [weak, queue = queue_, generation](const std::string& line) {
        queue->async([weak, generation, line] {
            if (const auto self = weak.lock()) self->handleOutput(generation, line);
        });
    };
    auto child = platform::ChildProcess::spawn(
        launch, {.outputLine = output,
                 .errorLine = output,
                 .termination = [weak, queue = queue_, exit = running.exit, generation](int status) {
                     exit->set(status);
                     queue->async([weak, generation, status] {
                         if (const auto self = weak.lock()) self->handleExit(generation, status);
                     });
                 }});
    if (!child) {
        sendError("cannot start openvpn: " + child.error().description(), true, std::nullopt);
        return finish();
    }
    running.child = std::move(*child);
    // Recorded before anything else can fail, so that a crash at any later point finds it.
    children_->record(kChildKind, running.child->pid());

    auto management = ManagementSocket::connect(
        managementSocket, kManagementConnectBound, [exit = running.exit] { return !exit->hasEnded(); },
        {.line =
             [weak, queue = queue_, generation](std::string_view line) {
                 queue->async([weak, generation, line = std::string(line)] {
                     if (const auto self = weak.lock()) self->handleLine(generation, line);
                 });
             },
         .closed =
             [weak, queue = queue_, generation] {
                 queue->async([weak, generation] {
                     if (const auto self = weak.lock()) self->handleManagementClosed(generation);
                 });
             }});
    if (!management) {
        sendError(management.error(), true, std::nullopt);
        // An openvpn that ended by itself is finished by its termination report, after the
        // output lines that tell why; one that still runs is stopped.
        if (!running.exit->hasEnded()) stop();
        return;
    }
    running.management = std::move(*management);
    for (auto& command : OpenVPNManagementSession::openingCommands())
        running.management->send(std::move(command));
}

void OpenVPNProcessTunnel::handleOutput(std::uint64_t generation, const std::string& line) {
    // Once management answers, its log lines say the same; before, this is all that tells why
    // OpenVPN could not start.
    if (running_ && running_->generation == generation && !running_->management) sendEvent("log", line);
}

void OpenVPNProcessTunnel::handleLine(std::uint64_t generation, const std::string& line) {
    if (!running_ || running_->generation != generation) return;
    Running& running = *running_;
    auto outcome = running.session->handle(line);
    for (auto& command : outcome.commands) {
        if (running.management) running.management->send(std::move(command));
    }
    // DNS is in place before the clients hear "connected". The tunnel is configured at "up", so
    // it is set then, as an up script would, while OpenVPN finishes its start; a CONNECTED without
    // an "up" before it (a restart that kept the device) sets it again.
    if (outcome.up) {
        recordUp(std::move(*outcome.up));
        applyDns();
        running.dnsSetAtUp = true;
    }
    if (outcome.connected) running.startBound.cancel();
    if (outcome.connected && !std::exchange(running.dnsSetAtUp, false)) applyDns();
    if (outcome.state && !running.stopping) setState(*outcome.state);
    for (const auto& report : outcome.reports) {
        if (const auto* event = std::get_if<OpenVPNEvent>(&report)) {
            // A stop has said "disconnecting" already.
            if (running.stopping && event->name == "disconnecting") continue;
            sendEvent(event->name, event->message);
        } else {
            const auto& failure = std::get<OpenVPNError>(report);
            sendError(failure.text, failure.fatal, failure.message);
        }
    }
}

void OpenVPNProcessTunnel::recordUp(OpenVPNUp up) {
    running_->pushedDns = std::move(up.pushedDns);
    // In a file, so that the start after a crash of this program deletes the route too.
    if (up.serverRoute &&
        !platform::writeFileAtomically(serverRouteFile(folder()), serverRouteText(*up.serverRoute), 0600,
                                       platform::Durability::programCrash)) {
        context_.events.generalLog("OpenVPN: the route to the server could not be recorded");
    }
}

void OpenVPNProcessTunnel::applyDns() {
    Running& running = *running_;
    const auto servers = openVPNDnsOrder(running.configuredDns, running.pushedDns);
    if (servers.empty()) return;
    if (context_.resolver.apply({.owner = ResolverOwner::openVPN(),
                                 .servers = servers,
                                 .helperLink = interface_,
                                 .routeTarget = {}})) {
        running.dnsApplied = true;
    } else {
        context_.events.generalLog("OpenVPN: the tunnel's DNS servers could not be set");
    }
}

void OpenVPNProcessTunnel::handleExit(std::uint64_t generation, int status) {
    if (!running_ || running_->generation != generation || running_->stopping) return;
    // OpenVPN ended by itself. Its exit code says little (0 after an authentication failure too):
    // the management lines before it tell why, and some may still be on their way.
    context_.events.generalLog("openvpn exited with status " + std::to_string(status));
    running_->processEnded = true;
    if (!running_->management || running_->managementClosed) return finish();
    running_->lastLines = platform::TimerService::shared().schedule(
        kLastLinesBound, std::nullopt, queue_, [weak = weak_from_this(), generation] {
            const auto self = weak.lock();
            if (self && self->running_ && self->running_->generation == generation &&
                !self->running_->stopping) {
                self->finish();
            }
        });
}

void OpenVPNProcessTunnel::handleManagementClosed(std::uint64_t generation) {
    if (!running_ || running_->generation != generation || running_->stopping) return;
    // Every line came before this: what the process said last has been reported.
    running_->managementClosed = true;
    if (running_->processEnded) finish();
}

void OpenVPNProcessTunnel::stop() {
    if (!running_) return sendEvent("disconnected", std::nullopt);
    Running& running = *running_;
    running.stopping = true;
    setState("disconnecting");
    sendEvent("disconnecting", std::nullopt);
    endProcess();
    finish();
}

void OpenVPNProcessTunnel::endProcess() {
    Running& running = *running_;
    if (!running.child) return;
    bool ended = running.exit->hasEnded();
    if (!ended && running.management && running.management->send("signal SIGTERM")) {
        ended = running.exit->await(kManagementStopBound);
    }
    if (!ended) {
        running.child->signal(SIGTERM);
        ended = running.exit->await(kTerminateBound);
    }
    if (!ended) {
        running.child->signal(SIGKILL);
        if (!running.exit->await(kKillBound)) context_.events.generalLog("openvpn did not end after SIGKILL");
    }
}

void OpenVPNProcessTunnel::finish() {
    if (running_) {
        running_->management.reset();
        running_->session->wipe();
        if (running_->dnsApplied) context_.resolver.restore(ResolverOwner::openVPN());
        if (running_->child && running_->exit->hasEnded()) children_->forget(kChildKind);
        running_.reset();
    }
    removeServerRoute();
    removeFiles();
    setState("disconnected");
    sendEvent("disconnected", std::nullopt);
}

void OpenVPNProcessTunnel::removeFiles() const {
    std::error_code error;
    // "pushed-dns" was written by the script hook of earlier versions.
    for (const auto& file : {folder() / "client.conf", folder() / "pushed-dns", serverRouteFile(folder()),
                             folder() / "mgmt.sock"}) {
        std::filesystem::remove(file, error);
    }
}

void OpenVPNProcessTunnel::removeServerRoute() const {
    // An openvpn that ended cleanly has deleted it already; a killed one has not.
    const auto bytes = platform::readFile(serverRouteFile(folder()), 1024);
    if (!bytes) return;
    const auto route =
        parseServerRoute(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (route) context_.tools.succeeds("ip", serverRouteRemoval(*route));
}

void OpenVPNProcessTunnel::clearLeftovers() {
    if (program_) children_->endLeftover(kChildKind, *program_);
    // OpenVPN's tun goes with its process; one that outlived it goes by its configured name. The
    // route to the server through the network's gateway stays unless deleted.
    context_.tools.succeeds("ip", {"link", "del", "dev", interface_});
    removeServerRoute();
    removeFiles();
}

}  // namespace helpertool::tunnels
