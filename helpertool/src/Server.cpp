/*
 * Brings up the root helper, serves its clients until it is told to stop, and takes down its
 * services on the way out. serve checks root, configuration and folders, takes the lock, builds
 * the modules, undoes leftovers, and only then takes its two sockets: one for commands, one for
 * the system VPN service. A command passes admitPeer and then the Dispatcher on one serial queue,
 * while modules report back through a shared events object that broadcasts to clients. The signal
 * thread puts its shutdown work on that same queue, so it does not overlap a command.
 */
#include "helpertool/Server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <thread>

#include "helper/protocol/HelperInfoMarker.h"
#include "helpertool/Authorization.h"
#include "helpertool/Dispatcher.h"
#include "helpertool/HelperConfig.h"
#include "helpertool/IPv6Guard.h"
#include "helpertool/Installer.h"
#include "helpertool/KillSwitch.h"
#include "helpertool/PeerCheck.h"
#include "helpertool/Resolver.h"
#include "helpertool/ServeLock.h"
#include "helpertool/SystemProxy.h"
#include "helpertool/Tools.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"
#include "platform/netlink/RouteMonitor.h"
#include "platform/systemvpn/service/SystemVPNService.h"
#include "platform/xpc/XPCListener.h"

namespace helpertool {

namespace {

// Callbacks to every admitted client, and a copy of the log lines in the journal.
class ListenerEvents : public HelperEvents {
public:
    // Called once the listener exists, since the modules need their events object earlier than
    // that. The weak pointer means this object does not keep the listener alive.
    void attach(std::weak_ptr<platform::XPCListener> listener) {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }
    void send(std::string_view selector, nlohmann::ordered_json arguments) override {
        // A general log line goes to the journal even when no listener is attached, so messages
        // from start-up are kept. The type check guards the get<std::string> below, which would
        // throw on anything but a string.
        if (selector == helper::protocol::callbacks::generalLog && !arguments.empty() && arguments[0].is_string()) {
            journal(arguments[0].get<std::string>());
        }
        // The lock covers only the copy of the pointer, so a broadcast does not hold up attach or
        // another send. The shared pointer keeps the listener alive for the length of the call.
        std::shared_ptr<platform::XPCListener> listener;
        {
            std::lock_guard lock(mutex_);
            listener = listener_.lock();
        }
        if (listener) listener->broadcast(std::string(selector), arguments);
    }

private:
    std::mutex mutex_;
    std::weak_ptr<platform::XPCListener> listener_;
};

// Root-owned and not writable by group or others, or the start stops.
bool isRootsOwn(const std::filesystem::path& path, std::string& failure) {
    struct stat status {};
    // lstat judges the path itself, not what a link points to. On Linux a symbolic link shows mode
    // 0777, so the write-bit check below refuses it even when root owns it.
    if (::lstat(path.c_str(), &status) != 0) {
        failure = path.string() + " is missing";
        return false;
    }
    // Mode 0644 or 0755 passes; 0664 fails on the group bit and 0646 on the bit for others.
    if (status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        failure = path.string() + " must be root's and not writable by group or others";
        return false;
    }
    return true;
}

// The mode is set only on a folder made here, by chmod because create_directories is subject to
// the umask; an existing folder keeps the mode it has. The answer comes from a last look at the
// path, so a plain file in its place gives false.
bool ensureFolder(const std::filesystem::path& folder, mode_t mode) {
    std::error_code ignored;
    if (!std::filesystem::exists(folder)) {
        std::filesystem::create_directories(folder, ignored);
        ::chmod(folder.c_str(), mode);
    }
    return std::filesystem::is_directory(folder, ignored);
}

// Does not fork: the process id written is that of the running process. The order matters: the pid
// file is there before the serving line goes out, and the line must go out before standard output
// is turned to /dev/null, or the starter would not get it.
void becomeDaemon(const Paths& paths) {
    ::setsid();
    platform::writeFileAtomically(paths.pidFile(), std::to_string(::getpid()) + "\n", 0644);
    const std::string serving = std::string(kServingLine) + "\n";
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, serving.data(), serving.size());
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
}

// Names the interface that traffic to the address leaves by. Without a route monitor, a parsable
// address, a route or a known interface there is no answer; index 0 stands for no interface.
std::optional<std::string> outputLink(const std::shared_ptr<platform::RouteMonitor>& routes, const IPAddress& address) {
    if (!routes) return std::nullopt;
    std::error_code error;
    const auto parsed = asio::ip::make_address(address.text, error);
    if (error) return std::nullopt;
    const auto route = routes->routeTo(parsed);
    if (!route || !*route || (*route)->interfaceIndex == 0) return std::nullopt;
    const auto interface = routes->interface((*route)->interfaceIndex);
    if (!interface || !*interface) return std::nullopt;
    return (*interface)->name;
}

// The hosted IKEv2 service: its charon and files under the helper's private and state folders,
// DNS through the resolver module, IPv6 held back through the guard.
std::shared_ptr<platform::systemvpn::SystemVPNService> makeSystemVPNService(const Paths& paths, const HelperConfig& config,
                                                                            Resolver& resolver, IPv6Guard& guard) {
    platform::systemvpn::SystemVPNServiceSettings settings{
        .charonFolder = paths.privateFolder() / "systemvpn",
        .storeFolder = paths.stateFolder() / "systemvpn",
        .unshareProgram = config.program("unshare"),
        .ipProgram = config.program("ip"),
    };
    // Without a charon entry in the configuration the settings keep their default program; the
    // same holds for the two optional values below.
    if (const auto charon = config.program("charon")) settings.charonProgram = *charon;
    if (const auto anchors = config.values.find("systemvpn_trust_anchors"); anchors != config.values.end()) {
        settings.trustAnchors = anchors->second;
    }
    if (const auto ipsec = config.values.find("systemvpn_ipsec"); ipsec != config.values.end()) {
        // A value other than "kernel" or "userspace" means automatic, a misspelt one included.
        settings.ipsec = ipsec->second == "kernel"      ? platform::systemvpn::IPsecBackend::kernel
                         : ipsec->second == "userspace" ? platform::systemvpn::IPsecBackend::userspace
                                                        : platform::systemvpn::IPsecBackend::automatic;
    }
    // These callbacks hold the resolver and the guard by reference, so both must outlive the
    // service. serve declares them before it for that reason.
    platform::systemvpn::SystemVPNHost host{
        .applyDNS =
            [&resolver](uid_t uid, const std::vector<std::string>& servers) {
                Resolver::Request request{.owner = ResolverOwner::systemVPN(uid),
                                          .servers = {},
                                          .helperLink = std::nullopt,
                                          .routeTarget = std::nullopt};
                for (const auto& server : servers) {
                    if (auto address = parseIPAddress(server)) request.servers.push_back(std::move(*address));
                }
                // With no usable server the request fails before the resolver is touched.
                if (request.servers.empty()) return false;
                request.routeTarget = request.servers.front();
                return resolver.apply(request);
            },
        .restoreDNS = [&resolver](uid_t uid) { resolver.restore(ResolverOwner::systemVPN(uid)); },
        .blockIPv6 = [&guard](
                         const std::string& tunnel,
                         const std::optional<std::string>& server) { return guard.raise(tunnel, server); },
        .liftIPv6 = [&guard](const std::string& tunnel) { guard.lift(tunnel); },
        .log = [](const std::string& line) { journal(line); },
    };
    return platform::systemvpn::SystemVPNService::create(std::move(settings), std::move(host));
}

}  // namespace

// Returns 1 when a check, the lock or a socket fails, and 0 after the main loop has ended. Nearly
// everything built here is handed on by reference, so this frame must stay in place while messages
// are handled.
int serve(const Paths& paths, bool daemon, const std::vector<std::string>& commandLine, const TunnelFactory& makeTunnels) {
    if (::geteuid() != 0) {
        journal("serve runs only as root");
        return 1;
    }
    std::string failure;
    // The folder is checked along with the file, since whoever may write in the folder could put
    // another file in its place. Both come before the read, because the configuration names the
    // programs that are run as root.
    if (!isRootsOwn(paths.configurationFolder(), failure) || !isRootsOwn(paths.configuration(), failure)) {
        journal(failure);
        return 1;
    }
    const auto bytes = platform::readFile(paths.configuration(), kMaxConfigurationSize);
    if (!bytes) {
        journal("cannot read " + paths.configuration().string() + ": " + bytes.error().description());
        return 1;
    }
    const auto parsed = parseHelperConfig(std::string(bytes->begin(), bytes->end()));
    if (!parsed) {
        journal("helper.conf: " + parsed.error());
        return 1;
    }
    const HelperConfig config = *parsed;
    if (!ensureFolder(paths.runFolder(), 0755) || !isRootsOwn(paths.runFolder(), failure)) {
        // An empty text means ensureFolder failed; isRootsOwn fills it in when it is the one to
        // refuse.
        journal(failure.empty() ? "cannot make " + paths.runFolder().string() : failure);
        return 1;
    }
    // Held until the process ends: a removal waits for it, and a second helper of this
    // installation stops here.
    const auto serveLock = ServeLock::take(paths);
    if (!serveLock) {
        journal(serveLock.error());
        return 1;
    }
    // Made only under the lock. ensureFolder leaves the mode of an existing folder alone, so the
    // chmod calls that follow bring older folders to 0700 as well.
    if (!ensureFolder(paths.privateFolder(), 0700) || !ensureFolder(paths.stateFolder(), 0700)) {
        journal("cannot make the private and state folders");
        return 1;
    }
    ::chmod(paths.privateFolder().c_str(), 0700);
    ::chmod(paths.stateFolder().c_str(), 0700);

    // The order of these declarations is part of the design: later pieces hold references to
    // earlier ones, and locals are destroyed in reverse. Moving tools or events below their users
    // would leave those users with dangling references during teardown.
    Tools tools(config);
    ListenerEvents events;
    KillSwitch killSwitch(tools, events);
    auto routes = platform::RouteMonitor::create();
    // A monitor that cannot be made does not stop the helper: outputLink then finds no link for
    // any address.
    std::shared_ptr<platform::RouteMonitor> routeMonitor = routes ? *routes : nullptr;
    Resolver resolver(paths, tools, events,
                      [routeMonitor](const IPAddress& address) { return outputLink(routeMonitor, address); });
    // Only "gnome" changes the desktop's settings; any other value gets the backend that merely
    // records the state.
    auto proxy = config.proxyBackend == "gnome" ? makeGnomeProxy(paths, tools, events) : makeRecordProxy(paths, events);
    TokenStore tokens;
    auto tunnels = makeTunnels({.paths = paths, .tools = tools, .events = events, .resolver = resolver});
    IPv6Guard ipv6Guard(tools, events);
    const auto systemVPN = makeSystemVPNService(paths, config, resolver, ipv6Guard);

    // What a crashed run left: the resolver and the proxy come back, tunnel pieces go; the kill
    // switch stays, since only the user's request lifts it.
    resolver.restoreAny();
    proxy->restoreAny();
    tunnels->clearLeftovers();
    ipv6Guard.liftAny();

    // Listening starts once the leftovers are undone: no caller sees a half-restored machine.
    int helperSocket = -1;
    int systemVPNSocket = -1;
    // Sockets from systemd are told apart by position: the helper's first, the system VPN
    // service's second. With none passed, the helper binds both itself.
    const auto passed = platform::XPCListener::systemdSockets(2);
    if (!passed.empty()) {
        helperSocket = passed[0];
        systemVPNSocket = passed[1];
    } else {
        for (auto [path, socket] : {std::pair{paths.helperSocket(), &helperSocket}, std::pair{paths.systemVPNSocket(), &systemVPNSocket}}) {
            // Mode 0666 lets every local user connect; who is admitted is decided afterwards by
            // admitPeer.
            auto bound = platform::XPCListener::bindSocket(path, 0666);
            if (!bound) {
                journal("cannot listen on " + path.string() + ": " + bound.error().description());
                // Set only if the second bind fails; when the first one fails the descriptor is
                // still -1.
                if (helperSocket >= 0) ::close(helperSocket);
                return 1;
            }
            *socket = *bound;
        }
    }
    // Until it serves, its starter hears why it could not.
    if (daemon) becomeDaemon(paths);

    // Looked up once and copied into the callbacks below, so a restart and an exit follow the same
    // choice.
    const bool systemd = usesSystemd(paths);
    HelperContext context{
        .paths = paths,
        .config = config,
        .events = events,
        .killSwitch = killSwitch,
        .resolver = resolver,
        .proxy = *proxy,
        .tokens = tokens,
        .tunnels = *tunnels,
        // The marker is what clients read from a copy; the program answers the same text.
        .version =
            helper::protocol::readHelperVersion("/proc/self/exe")
                .value_or(
                    platform::Bundle::main()->objectForInfoDictionaryKey("CFBundleVersion").value_or("")),
        .installFromBundle =
            [&config, &paths] {
                // The copy must be configured, pass isTrustedCopy and carry a readable version
                // marker. The marker keeps a file that is not a helper from replacing the program.
                if (!config.bundleCopy || !isTrustedCopy(*config.bundleCopy) ||
                    !helper::protocol::readHelperVersion(*config.bundleCopy)) {
                    journal("refused to install from a copy that is not root's alone");
                    return false;
                }
                // The whole copy is read into memory first, so a failed read leaves the installed
                // program as it was. The running process goes on with its old code until it is
                // restarted.
                const auto program = platform::readFile(*config.bundleCopy, kMaxProgramSize, {.ownedByUser = true});
                if (!program || !ensureFolder(paths.programFolder(), 0755)) return false;
                return platform::writeFileAtomically(paths.program(), std::span(*program), 0755).has_value();
            },
        .restartAfterInstall =
            [&, systemd] {
                if (systemd) {
                    // --no-block returns without waiting for the job, which has to stop this very
                    // process. try-restart leaves a unit that is not running alone.
                    tools.succeeds("systemctl", {"--no-block", "try-restart", "tavrin-helper.service"});
                    return;
                }
                // commandLine must not hold the program name, as the path is put in front here.
                // One argument thus gives three argv entries: the path, the argument and the
                // closing null.
                std::vector<std::string> arguments{paths.program().string()};
                arguments.insert(arguments.end(), commandLine.begin(), commandLine.end());
                std::vector<char*> argv;
                // The pointers lead into the strings of arguments, so that vector must not change
                // from here until execv.
                for (auto& argument : arguments) argv.push_back(argument.data());
                argv.push_back(nullptr);
                ::execv(paths.program().c_str(), argv.data());
                // Reached only if execv fails, since on success it does not return. The process id
                // stays the same across it, so a pid file remains right.
                journal("could not restart after installing");
            },
        .stopServices =
            [&] {
                // The service goes down first, so that liftAny also catches blocks still up after
                // its shutdown.
                systemVPN->shutdown();
                ipv6Guard.liftAny();
            },
        .ikev2Packets =
            [&systemVPN] {
                const auto path = systemVPN->ipsecPath();
                return IKEv2Packets{.kernelIPsec = !path.userspace, .userspaceDevice = path.device};
            },
        .removeInstallation = [&paths] { return removeInstallation(paths, true).has_value(); },
        .exitAfterRemoval =
            [&, systemd] {
                // The socket unit is stopped too, or the next connection would have systemd start
                // the service again. Without --no-block the call would wait for the end of its own
                // process.
                if (systemd)
                    tools.succeeds("systemctl",
                                   {"stop", "--no-block", "tavrin-helper.socket", "tavrin-helper.service"});
                platform::MainLoop::quit();
            },
    };
    Dispatcher dispatcher(context);

    // One queue for client commands and the signal's shutdown: they run one after another, so the
    // modules behind the Dispatcher do not see two commands at once.
    const auto commands = platform::DispatchQueue::serial("tavrin-helper.commands");
    auto listener = platform::XPCListener::create(
        helperSocket, [&config](const platform::PeerCredentials& peer) { return admitPeer(config, peer); },
        [&dispatcher](const std::shared_ptr<platform::XPCPeerConnection>& connection, platform::XPCMessage message) {
            // The answer is handed to the connection before afterAnswer runs, so follow-up work
            // that ends or replaces the process comes after it. Either part may be empty.
            auto outcome = dispatcher.handle(connection->peer(), message);
            if (outcome.answer) connection->send(*outcome.answer);
            if (outcome.afterAnswer) outcome.afterAnswer();
        },
        commands);
    // From here on events reach clients; until now only general log lines went anywhere, to the
    // journal.
    events.attach(listener);
    // The system VPN service's socket: the same peer check, messages on the service's own queue.
    auto systemVPNListener = platform::XPCListener::create(
        systemVPNSocket, [&config](const platform::PeerCredentials& peer) { return admitPeer(config, peer); },
        [systemVPN](const std::shared_ptr<platform::XPCPeerConnection>& connection, platform::XPCMessage message) {
            systemVPN->handle(connection, message);
        },
        systemVPN->queue());

    // SIGTERM: the tunnels stop, the resolver and proxy come back, the kill switch stays.
    std::thread([&] {
        // sigwait takes only blocked signals, so SIGTERM and SIGINT must be blocked in the threads
        // of this process; otherwise their default action ends it without any of this cleanup.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGINT);
        int received = 0;
        sigwait(&signals, &received);
        // Queued rather than done on this thread, so a command in progress finishes first. quit
        // comes last, which keeps the main loop running until the restores are done.
        commands->async([&] {
            tunnels->stopAll();
            systemVPN->shutdown();
            resolver.restoreAny();
            proxy->restoreAny();
            platform::MainLoop::quit();
        });
    }).detach();

    platform::MainLoop::run();
    // Whatever is still queued finishes before the pieces it uses go.
    commands->sync([] {});
    // Listeners stop before the service, so no new message reaches it during teardown. After a
    // signal this is the second shutdown and may be a repeated lift, so both calls must bear
    // repetition.
    listener->stop();
    systemVPNListener->stop();
    systemVPN->shutdown();
    ipv6Guard.liftAny();
    std::error_code ignored;
    // Only socket files bound here are removed; those passed in belong to systemd, which goes on
    // listening on them.
    if (passed.empty()) {
        std::filesystem::remove(paths.helperSocket(), ignored);
        std::filesystem::remove(paths.systemVPNSocket(), ignored);
    }
    if (daemon) std::filesystem::remove(paths.pidFile(), ignored);
    return 0;
}

}  // namespace helpertool
