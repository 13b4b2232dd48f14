/*
 * Serves each user's VPN requests and drives one charon process shared by all users. A request
 * passes from handle through perform to a method that reads or writes the user's stored
 * configuration or changes the user's tunnel. Charon is reached over one session for commands, one
 * for events and a short-lived one per initiate. Work on other threads comes back as blocks on the
 * serial queue, carrying a generation or attempt number so that late results are dropped. Status
 * changes are pushed to the user's connections, and both ways into connected and the several ways
 * out meet in becameConnected and finish.
 */
#include "platform/systemvpn/service/SystemVPNService.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"
#include "platform/json/Json.h"
#include "platform/systemvpn/SystemVPNError.h"
#include "platform/systemvpn/service/CharonEvents.h"
#include "platform/systemvpn/service/ServiceValidation.h"
#include "platform/systemvpn/service/ViciSession.h"

namespace platform::systemvpn {

namespace {

constexpr std::size_t kMaxStoredSize = 64 * 1024;
constexpr std::size_t kMaxTrustAnchorsSize = 4 * 1024 * 1024;
// A command answers at once; initiate waits for charon's own bound (about 15 s of retransmits,
// then EAP), which this exceeds.
constexpr auto kCommandBound = std::chrono::seconds(10);
// Also above the 45 s timeout sent with initiate, so charon's own answer comes before this bound
// cuts the read.
constexpr auto kInitiateBound = std::chrono::seconds(60);
// Longer than the roughly 14.2 s that the configured retransmits add up to, so an unanswered
// delete normally ends by itself first.
constexpr auto kStopBound = std::chrono::seconds(20);

Error readWriteFailed(std::string text) { return systemVPNError(SystemVPNErrorCode::readWriteFailed, std::move(text)); }

}  // namespace

// The service has to be owned by a shared pointer, since its callbacks are built on
// weak_from_this.
std::shared_ptr<SystemVPNService> SystemVPNService::create(SystemVPNServiceSettings settings, SystemVPNHost host) {
    return std::make_shared<SystemVPNService>(Private{}, std::move(settings), std::move(host));
}

SystemVPNService::SystemVPNService(Private, SystemVPNServiceSettings settings, SystemVPNHost host)
    : settings_(std::move(settings)),
      host_(std::move(host)),
      files_{settings_.charonFolder},
      queue_(DispatchQueue::serial("tavrin-helper.systemvpn")) {}

// Destroying a std::thread that is still joinable would end the program.
SystemVPNService::~SystemVPNService() {
    // shutdown() normally ran; a reader still running only holds its own session.
    if (eventReader_.joinable()) eventReader_.detach();
}

void SystemVPNService::log(const std::string& line) const {
    if (host_.log) host_.log("System VPN: " + line);
}

// Reads and changes the peers and tunnels without a lock, so it has to run on the same queue as
// the blocks posted there. The uid is taken from the connection, not from the message, so a client
// acts only on its own user's tunnel.
void SystemVPNService::handle(const std::shared_ptr<XPCPeerConnection>& connection, const XPCMessage& message) {
    const uid_t uid = connection->peer().uid;
    auto& peers = peers_[uid];
    std::erase_if(peers, [](const auto& peer) { return peer.expired(); });
    // A message of whatever kind registers its connection for status pushes, once per connection.
    // Weak pointers keep the table from holding closed connections, and expired ones are dropped
    // on the user's next message.
    if (std::ranges::none_of(peers, [&](const auto& peer) { return peer.lock() == connection; })) {
        peers.push_back(connection);
    }
    if (message.kind != XPCMessage::Kind::call) return;
    auto result = perform(uid, message);
    connection->send(XPCMessage::reply(message.id, result ? successReply(std::move(*result)) : errorReply(result.error())));
}

// A known selector with the wrong number of arguments falls through to the unknown request error
// at the end.
std::expected<nlohmann::ordered_json, Error> SystemVPNService::perform(uid_t uid, const XPCMessage& message) {
    const auto& selector = message.selector;
    const auto& arguments = message.arguments;
    if (selector == selectors::loadPreferences) return load(uid);
    if (selector == selectors::removePreferences) return remove(uid);
    if (selector == selectors::stopTunnel) return stop(uid);
    if (selector == selectors::status) return static_cast<std::int64_t>(statusOf(uid));
    if (selector == selectors::savePreferences && arguments.size() == 1) {
        auto configuration = json::decode<StoredConfiguration>(nlohmann::json(arguments[0]));
        if (!configuration) {
            return std::unexpected(systemVPNError(SystemVPNErrorCode::configurationInvalid, configuration.error().description()));
        }
        return save(uid, *configuration);
    }
    if (selector == selectors::startTunnel && arguments.size() == 1) {
        auto credentials = json::decode<TunnelCredentials>(nlohmann::json(arguments[0]));
        // The decoder's message names the key, never its value.
        if (!credentials) {
            return std::unexpected(systemVPNError(SystemVPNErrorCode::configurationInvalid, credentials.error().description()));
        }
        return start(uid, *credentials);
    }
    return std::unexpected(systemVPNError(SystemVPNErrorCode::configurationInvalid, "unknown request"));
}

// -- preferences

std::filesystem::path SystemVPNService::storeFile(uid_t uid) const {
    return settings_.storeFolder / (std::to_string(uid) + ".json");
}

// Tells three cases apart: an error when the file cannot be read or decoded, an empty optional
// when there is none, and otherwise the configuration.
std::expected<std::optional<StoredConfiguration>, Error> SystemVPNService::stored(uid_t uid) const {
    auto bytes = readFileIfPresent(storeFile(uid), kMaxStoredSize);
    if (!bytes) return std::unexpected(readWriteFailed("cannot read the stored configuration: " + bytes.error().description()));
    if (!*bytes) return std::optional<StoredConfiguration>();
    auto configuration = json::decode<StoredConfiguration>(**bytes);
    if (!configuration) return std::unexpected(readWriteFailed("the stored configuration does not read back"));
    return std::optional(std::move(*configuration));
}

std::expected<nlohmann::ordered_json, Error> SystemVPNService::load(uid_t uid) {
    auto configuration = stored(uid);
    if (!configuration) return std::unexpected(configuration.error());
    // A null reply means that nothing is stored, which is not an error.
    if (!*configuration) return nlohmann::ordered_json();
    return json::toJSON(**configuration);
}

std::expected<nlohmann::ordered_json, Error> SystemVPNService::save(uid_t uid, const StoredConfiguration& configuration) {
    // A configuration without a protocol is stored without validation; statusOf then reports it as
    // invalid and start refuses it.
    if (configuration.protocol) {
        if (auto valid = validateConfiguration(configuration); !valid) return std::unexpected(valid.error());
    }
    // Taken before the write because statusOf reads the file: saving a first enabled configuration
    // moves the status from invalid to disconnected, and that difference is pushed below.
    const auto before = statusOf(uid);
    auto text = json::serialize(json::toJSON(configuration));
    if (!text) return std::unexpected(readWriteFailed(text.error().description()));
    std::error_code ignored;
    std::filesystem::create_directories(settings_.storeFolder, ignored);
    ::chmod(settings_.storeFolder.c_str(), 0700);
    if (auto written = writeFileAtomically(storeFile(uid), *text, 0600); !written) {
        return std::unexpected(readWriteFailed("cannot store the configuration: " + written.error().description()));
    }
    // A running charon follows the stored connection; a charon started later loads it at the start.
    const auto& protocol = configuration.protocol;
    // The local identifier goes before the user name; with neither there is no identity to build a
    // connection from, and charon is left as it is. A refused reload is only logged, as the file
    // is already written.
    const auto identity = protocol ? (protocol->localIdentifier ? protocol->localIdentifier : protocol->username) : std::nullopt;
    if (commands_ && configuration.isEnabled && identity) {
        if (auto loaded = commands_->command("load-conn", connectionMessage(uid, configuration, *identity, usesUserspaceIPsec())); !loaded) {
            log("load-conn failed: " + loaded.error().description());
        }
    }
    if (const auto after = statusOf(uid); after != before) push(uid, after);
    return nlohmann::ordered_json();
}

std::expected<nlohmann::ordered_json, Error> SystemVPNService::remove(uid_t uid) {
    (void)stop(uid);
    // After the stop the tunnel may still be disconnecting, which is then the status before and
    // after the removal, so nothing is pushed here. When finish runs later, the file is gone and
    // the status pushed is invalid.
    const auto before = statusOf(uid);
    std::error_code error;
    // Removing a file that does not exist sets no error, so a second removal succeeds as well.
    std::filesystem::remove(storeFile(uid), error);
    if (error) return std::unexpected(readWriteFailed("cannot remove the stored configuration: " + error.message()));
    if (commands_) commands_->command("unload-conn", ViciMessage().set("name", connectionName(uid)));
    if (const auto after = statusOf(uid); after != before) push(uid, after);
    return nlohmann::ordered_json();
}

// -- statuses

SystemVPNStatus SystemVPNService::statusOf(uid_t uid) const {
    // A live tunnel's status wins over the file. Without one the file decides: disconnected if a
    // configuration with a protocol is stored and enabled, else invalid. An unreadable file counts
    // as invalid too.
    if (const auto found = tunnels_.find(uid); found != tunnels_.end() && found->second.status != SystemVPNStatus::disconnected) {
        return found->second.status;
    }
    const auto configuration = stored(uid);
    const bool usable = configuration && *configuration && (*configuration)->isEnabled && (*configuration)->protocol;
    return usable ? SystemVPNStatus::disconnected : SystemVPNStatus::invalid;
}

// The caller passes the status that clients saw before its change. Comparing the visible statuses
// rather than the tunnel's field avoids pushing the same one twice and lets an ended tunnel show
// as invalid when its configuration is gone.
void SystemVPNService::setStatus(uid_t uid, SystemVPNStatus status, SystemVPNStatus before) {
    tunnels_[uid].status = status;
    if (const auto after = statusOf(uid); after != before) push(uid, after);
}

void SystemVPNService::push(uid_t uid, SystemVPNStatus status) {
    const auto found = peers_.find(uid);
    if (found == peers_.end()) return;
    const auto message = XPCMessage::callback(std::string(selectors::statusDidChange),
                                              nlohmann::ordered_json::array({static_cast<std::int64_t>(status)}));
    for (const auto& weak : found->second) {
        if (const auto peer = weak.lock()) peer->send(message);
    }
}

// -- the tunnel

std::expected<nlohmann::ordered_json, Error> SystemVPNService::start(uid_t uid, const TunnelCredentials& credentials) {
    // The refusals come before ensureCharon, so a request that cannot succeed does not start a
    // process.
    auto configuration = stored(uid);
    if (!configuration) return std::unexpected(configuration.error());
    if (!*configuration || !(*configuration)->protocol) {
        return std::unexpected(systemVPNError(SystemVPNErrorCode::configurationInvalid, "No configuration is stored"));
    }
    if (!(*configuration)->isEnabled) {
        return std::unexpected(systemVPNError(SystemVPNErrorCode::configurationDisabled, "The configuration is not enabled"));
    }
    if (auto valid = validateStart(**configuration, credentials); !valid) return std::unexpected(valid.error());
    const auto before = statusOf(uid);
    // Connecting, connected and disconnecting all refuse a second start, so a user has one attempt
    // at a time.
    if (before != SystemVPNStatus::disconnected) {
        return std::unexpected(systemVPNError(SystemVPNErrorCode::startFailed, "The tunnel is already " + description(before)));
    }
    if (auto running = ensureCharon(); !running) return std::unexpected(running.error());

    const auto name = connectionName(uid);
    // The connection and the secret must be loaded before initiate, which refers to the connection
    // by name and needs the secret during EAP.
    auto loaded = commands_->command("load-conn", connectionMessage(uid, **configuration, credentials.username, usesUserspaceIPsec()));
    if (!loaded) return std::unexpected(systemVPNError(SystemVPNErrorCode::startFailed, "charon refused the connection: " + loaded.error().description()));
    auto& tunnel = tunnels_[uid];
    tunnel.server = (*configuration)->protocol->serverAddress;
    auto secret = commands_->command("load-shared", sharedSecretMessage(uid, credentials.username, credentials.password));
    if (!secret) return std::unexpected(systemVPNError(SystemVPNErrorCode::startFailed, "charon refused the EAP secret"));
    tunnel.secretLoaded = true;
    // Numbers this attempt so that its late results can be told from a newer one: when attempt 3's
    // stop timer fires while attempt 4 runs, the numbers differ and nothing happens.
    const auto attempt = ++tunnel.attempt;
    setStatus(uid, SystemVPNStatus::connecting, before);
    log("connecting " + name);

    // initiate blocks until the SA is up or has failed: on a connection of its own, off the queue.
    DispatchQueue::global()->async([weak = weak_from_this(), socket = files_.viciSocket(), name, uid, attempt] {
        // Stays in place when the connect fails, so that initiateFinished still runs and ends the
        // tunnel instead of leaving it connecting.
        std::expected<ViciMessage, Error> result = std::unexpected(viciError(ViciErrorCode::closed, "no connection"));
        if (auto session = ViciSession::connect(socket, kInitiateBound)) {
            result = (*session)->command("initiate", ViciMessage()
                                                         .set("child", name)
                                                         .set("ike", name)
                                                         .set("timeout", "45000")
                                                         .set("init-limits", "no"));
        }
        // The service is held only while the block is posted; if it has gone meanwhile, the result
        // is dropped.
        if (const auto self = weak.lock()) {
            self->queue_->async([weak, uid, attempt, result = std::move(result)] {
                if (const auto self = weak.lock()) self->initiateFinished(uid, attempt, result);
            });
        }
    });
    return nlohmann::ordered_json();
}

// Stopping a tunnel that does not exist, has ended or is already disconnecting succeeds and does
// nothing.
std::expected<nlohmann::ordered_json, Error> SystemVPNService::stop(uid_t uid) {
    const auto found = tunnels_.find(uid);
    if (found == tunnels_.end()) return nlohmann::ordered_json();
    const auto status = found->second.status;
    if (status != SystemVPNStatus::connecting && status != SystemVPNStatus::connected) return nlohmann::ordered_json();
    const auto attempt = found->second.attempt;
    setStatus(uid, SystemVPNStatus::disconnecting, status);
    const auto name = connectionName(uid);
    log("disconnecting " + name);
    // Returns at once; the IKE SA's down event (or the failed initiate) ends the tunnel.
    const auto terminated = commands_ ? commands_->command("terminate", ViciMessage().set("ike", name).set("timeout", "-1"))
                                      : std::unexpected(viciError(ViciErrorCode::closed, "charon is not running"));
    // No down event can be counted on after a refused or undelivered terminate, so the tunnel is
    // ended here.
    if (!terminated) {
        log("terminate: " + terminated.error().description());
        finish(uid);
        return nlohmann::ordered_json();
    }
    // Whatever charon does, the tunnel ends within the bound.
    queue_->asyncAfter(kStopBound, [weak = weak_from_this(), uid, attempt] {
        const auto self = weak.lock();
        if (!self) return;
        const auto found = self->tunnels_.find(uid);
        // Acts only if the same attempt is still disconnecting: a down event may have ended it,
        // and the user may have started again since.
        if (found != self->tunnels_.end() && found->second.attempt == attempt &&
            found->second.status == SystemVPNStatus::disconnecting) {
            self->log("no down event within the bound; the tunnel counts as ended");
            self->finish(uid);
        }
    });
    return nlohmann::ordered_json();
}

// A failure ends the tunnel even while it is disconnecting. A success counts only while it is
// connecting; if a stop came in between, the down event or the stop timer ends it.
void SystemVPNService::initiateFinished(uid_t uid, std::uint64_t attempt, const std::expected<ViciMessage, Error>& result) {
    const auto found = tunnels_.find(uid);
    if (found == tunnels_.end() || found->second.attempt != attempt) return;
    if (!result) {
        log("initiate failed: " + result.error().description());
        finish(uid);
        return;
    }
    if (found->second.status == SystemVPNStatus::connecting) becameConnected(uid);
}

void SystemVPNService::becameConnected(uid_t uid) {
    auto& tunnel = tunnels_[uid];
    // Both the answer to initiate and the child-updown event lead here. The first one does the
    // work; the second finds the tunnel connected and returns.
    if (tunnel.status != SystemVPNStatus::connecting) return;
    const auto before = statusOf(uid);
    const auto name = connectionName(uid);
    // The responder's DNS servers, from the resolve plugin's private file, go through the helper's
    // resolver module; IPv6 is held back while only IPv4 is tunnelled.
    const auto text = readFileIfPresent(files_.resolveFile(), kMaxStoredSize);
    std::vector<std::string> servers;
    // A missing or unreadable file leaves the list empty, and DNS is then not touched.
    if (text && *text) servers = nameServers(std::string((**text).begin(), (**text).end()));
    if (!servers.empty() && host_.applyDNS && !host_.applyDNS(uid, servers))
        log("DNS could not be set for " + name);
    // The result is remembered so that finish lifts only a block that was raised. With no such
    // hook it stays false, and the line below is logged.
    if (host_.blockIPv6) tunnel.ipv6Blocked = host_.blockIPv6(name, tunnel.server);
    if (!tunnel.ipv6Blocked) log("IPv6 could not be held back for " + name);
    log("connected " + name);
    // Comes last, so clients hear of the connection after DNS and the IPv6 block have been dealt
    // with.
    setStatus(uid, SystemVPNStatus::connected, before);
}

// Each way a tunnel ends comes through here, and more than one may for the same attempt, such as a
// down event and a failed initiate. The flags are cleared as their work is done, so a repeat
// unloads and lifts nothing again and pushes no status.
void SystemVPNService::finish(uid_t uid) {
    auto& tunnel = tunnels_[uid];
    const auto before = statusOf(uid);
    const auto name = connectionName(uid);
    // Without a command session charon is gone, and the secret with it.
    if (tunnel.secretLoaded && commands_) {
        if (auto unloaded = commands_->command("unload-shared", ViciMessage().set("id", secretName(uid))); !unloaded) {
            log("unload-shared: " + unloaded.error().description());
        }
    }
    tunnel.secretLoaded = false;
    // Also when the responder assigned no DNS: the client may have set some for this connection.
    if (host_.restoreDNS) host_.restoreDNS(uid);
    if (tunnel.ipv6Blocked && host_.liftIPv6) host_.liftIPv6(name);
    tunnel.ipv6Blocked = false;
    if (tunnel.status != SystemVPNStatus::disconnected) log("disconnected " + name);
    // Pushed after the clean-up, so a client that reacts to the status finds DNS and IPv6 already
    // handled.
    setStatus(uid, SystemVPNStatus::disconnected, before);
}

// -- charon

std::expected<void, Error> SystemVPNService::ensureCharon() {
    // The process alone is not enough: commands can be sent only while their session exists too.
    if (charon_ && charon_->isRunning() && commands_) return {};
    // Clears what a charon that ended by itself left behind, above all the reader thread, which
    // must be joined before a new one is assigned.
    stopCharon();
    const bool userspace = usesUserspaceIPsec();
    // Marks everything posted by this charon. Exit reports and events with an older number are
    // ignored, so the end of an old process cannot take down its successor.
    const auto generation = ++generation_;
    auto charon = CharonProcess::start(settings_.charonProgram, files_, userspace, [weak = weak_from_this(), generation] {
        if (const auto self = weak.lock()) {
            self->queue_->async([weak, generation] {
                if (const auto self = weak.lock()) self->charonExited(generation);
            });
        }
    });
    if (!charon) return std::unexpected(charon.error());
    charon_ = *charon;
    charonPid_ = charon_->pid();
    log("charon started, pid " + std::to_string(charon_->pid()));

    // Each later step that fails goes through this, so no half-prepared charon stays behind for
    // the next call to take as ready.
    const auto failed = [this](const std::string& what, const Error& error) {
        stopCharon();
        return std::unexpected(systemVPNError(SystemVPNErrorCode::startFailed, what + ": " + error.description()));
    };
    auto commands = ViciSession::connect(files_.viciSocket(), kCommandBound);
    if (!commands) return failed("charon's control socket", commands.error());
    commands_ = std::move(*commands);
    // Has no read bound because events may be far apart; a bound would make the reader take
    // silence for a failure and stop.
    auto events = ViciSession::connect(files_.viciSocket(), std::nullopt);
    if (!events) return failed("charon's control socket", events.error());
    events_ = std::move(*events);
    // Subscribing reads its answers from this same session, so it must be done before the reader
    // thread starts, which would otherwise take them.
    for (const char* event : {"ike-updown", "child-updown"}) {
        if (auto subscribed = events_->subscribe(event); !subscribed) return failed(event, subscribed.error());
    }
    // Holds the session and the queue but not the service, so it does not keep the service alive.
    // It ends when a read fails, which stopCharon brings about by shutting the session down.
    eventReader_ = std::thread([weak = weak_from_this(), session = events_, queue = queue_, generation] {
        while (true) {
            auto packet = session->read();
            if (!packet) return;
            if (packet->type != ViciPacketType::event) continue;
            queue->async([weak, generation, event = std::move(*packet)] {
                if (const auto self = weak.lock()) self->eventArrived(generation, event);
            });
        }
    });

    auto bundle = readFile(settings_.trustAnchors, kMaxTrustAnchorsSize);
    if (!bundle) return failed("the trust anchors", bundle.error());
    std::size_t loaded = 0;
    for (auto& pem : pemCertificates(std::string(bundle->begin(), bundle->end()))) {
        // A certificate that charon refuses is skipped, so one bad entry does not spoil the
        // bundle; with none accepted the start fails, as no server could be verified.
        if (commands_->command("load-cert", trustAnchorMessage(std::move(pem)))) ++loaded;
    }
    if (loaded == 0) {
        return failed("the trust anchors", systemVPNError(SystemVPNErrorCode::startFailed, "no certificate in " + settings_.trustAnchors.string()));
    }
    return {};
}

void SystemVPNService::stopCharon() {
    // The order matters: the shutdown wakes the blocked read, and without it the join would not
    // return. The reader only posts to the queue and does not wait for it, so joining from a block
    // on that queue cannot deadlock.
    if (events_) events_->shutdown();
    if (eventReader_.joinable()) eventReader_.join();
    events_.reset();
    commands_.reset();
    charonPid_ = 0;
    if (charon_) {
        if (!charon_->stop()) log("charon did not end");
        charon_.reset();
    }
}

bool SystemVPNService::usesUserspaceIPsec() const {
    // Decided once and kept, because the automatic choice runs programs and charon's plugin list
    // and the connection messages must agree on it. Concurrent first callers wait for the one that
    // decides.
    std::call_once(backendChosen_, [this] {
        switch (settings_.ipsec) {
            case IPsecBackend::kernel:
                userspaceIPsec_ = false;
                break;
            case IPsecBackend::userspace:
                userspaceIPsec_ = true;
                break;
            case IPsecBackend::automatic:
                // Userspace is taken when either program is not configured, without a trial, or
                // when the trial fails.
                userspaceIPsec_ = !(settings_.unshareProgram && settings_.ipProgram &&
                                    kernelOffersESP(*settings_.unshareProgram, *settings_.ipProgram));
                break;
        }
        log(userspaceIPsec_ ? "IPsec back-end: userspace ESP (kernel-libipsec), ESP in UDP"
                            : "IPsec back-end: kernel ESP");
    });
    return userspaceIPsec_;
}

IPsecPath SystemVPNService::ipsecPath() const {
    if (!usesUserspaceIPsec()) return {};
    // Copied once so that the test for 0 and the lookup use the same value; 0 means that no charon
    // runs, and no device is reported.
    const pid_t charon = charonPid_;
    return {.userspace = true, .device = charon != 0 ? tunDeviceOf(charon) : std::nullopt};
}

void SystemVPNService::charonExited(std::uint64_t generation) {
    // stopCharon also leads to an exit report, but has cleared charon_ by the time it arrives, so
    // a stop on purpose is not handled as a failure.
    if (generation != generation_ || !charon_) return;
    log("charon ended");
    // Runs before the tunnels are finished, so that finish sees no command session and does not
    // write to a dead one.
    stopCharon();
    for (auto& [uid, tunnel] : tunnels_) {
        tunnel.secretLoaded = false;  // charon's memory is gone
        // finish looks the tunnel up by a uid that is already in the map, so nothing is inserted
        // while the loop runs.
        if (tunnel.status != SystemVPNStatus::disconnected) finish(uid);
    }
}

void SystemVPNService::eventArrived(std::uint64_t generation, const ViciPacket& event) {
    if (generation != generation_) return;
    for (auto& [uid, tunnel] : tunnels_) {
        const auto name = connectionName(uid);
        const auto status = statusAfterEvent(event.name, event.message, name);
        // An event can name a connection whose tunnel has already ended here; it must not set its
        // clean-up going again.
        if (!status || tunnel.status == SystemVPNStatus::disconnected) continue;
        if (*status == SystemVPNStatus::connected) {
            // The address charon reached the server at: a name resolves only there.
            const auto* sa = event.message.section(name);
            const auto* remote = sa != nullptr ? sa->value("remote-host") : nullptr;
            // The start stored the configured address, perhaps a host name; the event carries the
            // numeric one, say 192.0.2.7. It is stored before becameConnected, which passes it to
            // the IPv6 block.
            if (remote != nullptr && *remote != tunnel.server) {
                tunnel.server = *remote;
                // Raised already: replaced in one step, and on failure the earlier table stays.
                if (tunnel.ipv6Blocked && host_.blockIPv6) host_.blockIPv6(name, tunnel.server);
            }
            becameConnected(uid);
        } else {
            finish(uid);
        }
    }
}

void SystemVPNService::shutdown() {
    queue_->sync([this] {
        // Tunnels are finished while charon still takes commands, so their secrets are unloaded.
        // The generation then moves on, so events already queued are ignored, and the process is
        // stopped last.
        for (auto& [uid, tunnel] : tunnels_) {
            if (tunnel.status != SystemVPNStatus::disconnected) finish(uid);
        }
        ++generation_;
        stopCharon();
    });
}

}  // namespace platform::systemvpn
