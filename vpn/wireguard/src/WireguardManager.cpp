/*
 * Starts and stops a WireGuard tunnel through the helper client and passes the helper's fatal
 * errors on to the recovery service. A start gathers the stored server, a private key and the
 * program path, builds the configuration from them and hands it over; a missing piece ends it in
 * failStart. Server and preferences have to be set before start, since a later change reaches only
 * the next one. Connection state is not kept here: the status queries and observer calls go
 * straight to the helper client.
 */
#include "grelwin/WireguardManager.h"

#include <filesystem>

#include "grelwin/WireguardConfiguration.h"
#include "helper/TunnelStop.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/DispatchQueue.h"

namespace grelwin {

using tessary::VPNStatus;

std::shared_ptr<WireguardManager> WireguardManager::create(
    std::shared_ptr<helper::WireguardVPNControl> control,
    std::shared_ptr<pelorin::PrivateKeyProvidable> privateKeyProvider,
    tessary::InterfaceChangeNotifier& interfaceNotifier, std::shared_ptr<bedrune::Reachability> probe) {
    // One object goes to both the service and the manager, so a ticket the service holds is voided
    // by the manager's own stop. It is copied into the service first and moved only afterwards.
    auto wanted = std::make_shared<partola::WantedTunnel>();
    auto service = WireguardRecoverService::create(std::move(probe), wanted);
    interfaceNotifier.add(service);
    auto manager = std::make_shared<WireguardManager>(
        Private(), std::move(control), std::move(privateKeyProvider), std::move(wanted), std::move(service));
    // Registration has to wait until the shared pointer exists, because the helper client is given
    // a weak reference; the constructor could not supply one.
    manager->control_->addObserver(std::weak_ptr<helper::HelperWireguardLogObserver>(manager),
                                   platform::DispatchQueue::global());
    return manager;
}

WireguardManager::WireguardManager(Private, std::shared_ptr<helper::WireguardVPNControl> control,
                                   std::shared_ptr<pelorin::PrivateKeyProvidable> privateKeyProvider,
                                   std::shared_ptr<partola::WantedTunnel> wanted,
                                   std::shared_ptr<WireguardRecoverService> recoverService)
    : control_(std::move(control)),
      privateKeyProvider_(std::move(privateKeyProvider)),
      wanted_(std::move(wanted)),
      recoverService_(std::move(recoverService)) {}

bool WireguardManager::start() {
    log("Start tunnel");
    // Comes before the checks, so the start is already marked as wanted when the helper begins to
    // report on the tunnel.
    wanted_->start();
    // A copy, so a setServer from another thread cannot change the server halfway through this
    // start.
    const auto server = server_.get();
    if (!server) return failStart();
    // Read anew for every start: the key may have been replaced since the last one.
    auto key = privateKeyProvider_->privateKey();
    if (!key) return failStart();
    const auto configuration = makeWireguardConfiguration(*server, preferences(), key->base64Key());
    if (!configuration) return failStart();
    const auto tool = toolPath();
    if (!tool) return failStart();
    control_->startWireguardTunnel(*configuration, *tool);
    return true;
}

// A missing or dangling link is no tool; the helper is handed the program the link names.
std::optional<std::string> WireguardManager::toolPath() const {
    // The path is looked up at each start, so a link that was replaced in between is followed to
    // its new target.
    const auto link = platform::Bundle::main()->path(kToolResource, "");
    if (!link) return std::nullopt;
    std::error_code error;
    // canonical resolves every link on the way and needs the target to exist; the error_code
    // overload reports a dangling link as an error instead of throwing.
    const auto program = std::filesystem::canonical(*link, error);
    if (error) return std::nullopt;
    return program.string();
}

bool WireguardManager::failStart() {
    log("Error creating configuration");
    // The helper was never asked to run anything, so no status will come from it for this attempt;
    // the status is set by hand to bring the connection back to disconnected.
    control_->setVPNStatus(VPNStatus::disconnected);
    return false;
}

void WireguardManager::stop(std::function<void()> completion) {
    log("Stop tunnel");
    // Voids the ticket before the helper is asked to stop, so a recovery already waiting on its
    // queue finds its ticket void and does not ask for a reconnect while the tunnel goes down.
    wanted_->stop();
    helper::stopTunnel(*control_, [this] { control_->stopWireguardTunnel(); }, std::move(completion));
}

std::optional<partola::VPNServerInfo> WireguardManager::server() const { return server_.get(); }

void WireguardManager::setServer(std::optional<partola::VPNServerInfo> server) { server_.set(std::move(server)); }

std::optional<std::string> WireguardManager::currentAddress() const { return std::nullopt; }

bool WireguardManager::isConnected() const { return control_->vpnStatus() == VPNStatus::connected; }

bool WireguardManager::isConnecting() const {
    // Read once, so both comparisons judge the same status. Reasserting counts as connecting here,
    // and isBusy adds disconnecting to the two.
    const auto status = control_->vpnStatus();
    return status == VPNStatus::connecting || status == VPNStatus::reasserting;
}

bool WireguardManager::isDisconnected() const { return control_->vpnStatus() == VPNStatus::disconnected; }

bool WireguardManager::isBusy() const {
    const auto status = control_->vpnStatus();
    return status == VPNStatus::connecting || status == VPNStatus::reasserting || status == VPNStatus::disconnecting;
}

WireguardManager::FailHandler WireguardManager::onFailHandler() const { return onFailHandler_.get(); }

void WireguardManager::setOnFailHandler(FailHandler handler) { onFailHandler_.set(std::move(handler)); }

partola::VPNPreferences WireguardManager::preferences() const { return preferences_.get(); }

void WireguardManager::setPreferences(partola::VPNPreferences preferences) { preferences_.set(preferences); }

std::shared_ptr<partola::VPNRecoverDelegate> WireguardManager::recoverDelegate() const {
    // The manager keeps no delegate of its own, so this and the setter cannot disagree with what
    // the service uses.
    return recoverService_->recoverDelegate();
}

void WireguardManager::setRecoverDelegate(std::weak_ptr<partola::VPNRecoverDelegate> delegate) {
    recoverService_->setRecoverDelegate(std::move(delegate));
}

void WireguardManager::addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                                   std::shared_ptr<platform::DispatchQueue> queue) {
    control_->addObserver(std::move(observer), std::move(queue));
}

void WireguardManager::removeObserver(const tessary::VPNStatusObserver* observer) {
    control_->removeObserver(observer);
}

void WireguardManager::on(const VPNStatus& status, std::function<void()> closure) {
    control_->on(status, std::move(closure));
}

void WireguardManager::indicateStatus() { control_->refreshWireguardStatus(); }

void WireguardManager::removeAllObservers() { control_->removeAllObservers(); }

void WireguardManager::handleMessage(const std::string& text) { log(text); }

// Non-fatal errors are logged through handleMessage only.
void WireguardManager::handleVPNError(const std::string& error, bool isFatal) {
    // Only fatal texts count towards the service's limits; count returns at once, so the helper
    // client's callback is not held up by a recovery.
    if (!isFatal) return;
    recoverService_->count(error);
}

}  // namespace grelwin
