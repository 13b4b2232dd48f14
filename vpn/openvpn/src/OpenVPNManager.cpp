/*
 * Runs the OpenVPN tunnel through the helper's control and restarts it after a run of address
 * errors. A start and a restart both end in startTunnel(), which needs the server set beforehand
 * and hands its prepared text to the control. Log texts and error messages feed one counter, whose
 * action is reconnect(). The ticket from wanted_ ties a restart to the start it belongs to, while
 * mutex_ guards the reconnect flag and the counter.
 */
#include "tarnel/OpenVPNManager.h"

#include "helper/TunnelStop.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tarnel/OpenVPNConfiguration.h"
#include "tessary/ReachabilityWaiter.h"

namespace tarnel {

using tessary::VPNStatus;

namespace {

// The network wait before a restart: at most 10 checks 200 ms apart.
void waitForNetwork() { tessary::ReachabilityWaiter::wait(10, 200); }

}  // namespace

std::shared_ptr<OpenVPNManager> OpenVPNManager::create(std::shared_ptr<helper::OpenVPNControl> control) {
    auto manager = std::make_shared<OpenVPNManager>(Private(), std::move(control));
    // The manager owns the counter that holds this action, so a shared pointer here would keep the
    // manager alive for good.
    const std::weak_ptr<OpenVPNManager> weak = manager;
    manager->errorsCounter_ = {.limit = kAddressErrorLimit,
                               .errorString = std::string(kAddressErrorString),
                               .action = [weak] { if (const auto self = weak.lock()) self->reconnect(); },
                               .counter = 0};
    // Registered last, with the counter already filled in, because texts may arrive on the global
    // queue from here on. The spelled-out type picks the log overload of addObserver over the
    // status one.
    manager->control_->addObserver(std::weak_ptr<helper::HelperOpenVPNLogObserver>(manager),
                                   platform::DispatchQueue::global());
    return manager;
}

OpenVPNManager::OpenVPNManager(Private, std::shared_ptr<helper::OpenVPNControl> control)
    : control_(std::move(control)) {}

bool OpenVPNManager::start() {
    {
        std::lock_guard lock(mutex_);
        reconnecting_ = false;
    }
    // Comes before the tunnel start, since reconnect() does nothing without a ticket and address
    // errors may follow at once.
    wanted_.start();
    return startTunnel();
}

bool OpenVPNManager::startTunnel() {
    log("Start tunnel");
    // One copy supplies the text, username and password, so a setServer() in the meantime cannot
    // mix two records.
    const auto server = server_.get();
    std::optional<PreparedConfiguration> prepared;
    if (server && server->config) {
        prepared = prepareOpenVPNConfiguration(*server->config, preferences().shouldEnableGuardDNS, server->dnsGuard);
    }
    if (!prepared) {
        // Observers that saw connecting are told here that no tunnel will come.
        control_->setVPNStatus(VPNStatus::disconnected);
        return false;
    }
    if (prepared->skippedGuardEntries > 0) {
        log("Skipped " + std::to_string(prepared->skippedGuardEntries) + " guard DNS entries that are not addresses");
    }
    control_->startOpenVPNTunnel(server->username, server->password, prepared->text);
    return true;
}

void OpenVPNManager::stop(std::function<void()> completion) {
    {
        std::lock_guard lock(mutex_);
        reconnecting_ = false;
    }
    // Withdrawn before the helper is asked to stop: the "disconnected" this brings may fire a
    // queued restart, which must find its ticket no longer held.
    wanted_.stop();
    log("Stop tunnel");
    helper::stopTunnel(*control_, [this] { control_->stopOpenVPNTunnel(); }, std::move(completion));
}

// The restart keeps `reconnecting` set, so that a reconnect asked while it is still connecting
// (a run of address errors of the old tunnel arriving late) is ignored; a start or stop of the
// connection core clears it. The restart carries the start's ticket: after a stop (the user's,
// or the core's for another protocol) it starts nothing.
void OpenVPNManager::reconnect() {
    const auto ticket = wanted_.ticket();
    if (!ticket) return;
    const bool connecting = isConnecting();
    {
        std::lock_guard lock(mutex_);
        // Both conditions are needed: a first start that is still connecting may be restarted, and
        // so may a tunnel that has connected since the last reconnect.
        if (connecting && reconnecting_) return;
        reconnecting_ = true;
    }
    if (helper::stopWaitsForHelper(control_->vpnStatus())) {
        control_->setVPNStatus(VPNStatus::disconnecting);
        // Queued before the stop is requested, so that a quick "disconnected" is not missed.
        control_->on(VPNStatus::disconnected, [weak = weak_from_this(), ticket = *ticket] {
            if (const auto self = weak.lock()) self->restartAfterWait(ticket);
        });
        control_->stopOpenVPNTunnel();
        return;
    }
    // No report from the helper is awaited here, so the network wait blocks the calling thread.
    control_->stopOpenVPNTunnel();
    restartAfterWait(*ticket);
}

// Checked before and after the wait: a stop may come while it blocks.
void OpenVPNManager::restartAfterWait(partola::WantedTunnel::Ticket ticket) {
    if (!wanted_.holds(ticket)) return;
    // The outcome is not looked at: the start goes ahead even if the network stayed away.
    waitForNetwork();
    if (!wanted_.holds(ticket)) return;
    startTunnel();
}

std::optional<partola::VPNServerInfo> OpenVPNManager::server() const { return server_.get(); }

void OpenVPNManager::setServer(std::optional<partola::VPNServerInfo> server) { server_.set(std::move(server)); }

std::optional<std::string> OpenVPNManager::currentAddress() const { return std::nullopt; }

bool OpenVPNManager::isConnected() const { return control_->vpnStatus() == VPNStatus::connected; }

bool OpenVPNManager::isConnecting() const {
    const auto status = control_->vpnStatus();
    return status == VPNStatus::connecting || status == VPNStatus::reasserting;
}

bool OpenVPNManager::isDisconnected() const { return control_->vpnStatus() == VPNStatus::disconnected; }

bool OpenVPNManager::isBusy() const {
    const auto status = control_->vpnStatus();
    return status == VPNStatus::connecting || status == VPNStatus::reasserting || status == VPNStatus::disconnecting;
}

OpenVPNManager::FailHandler OpenVPNManager::onFailHandler() const { return onFailHandler_.get(); }

void OpenVPNManager::setOnFailHandler(FailHandler handler) { onFailHandler_.set(std::move(handler)); }

partola::VPNPreferences OpenVPNManager::preferences() const { return preferences_.get(); }

void OpenVPNManager::setPreferences(partola::VPNPreferences preferences) { preferences_.set(preferences); }

void OpenVPNManager::addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                                 std::shared_ptr<platform::DispatchQueue> queue) {
    control_->addObserver(std::move(observer), std::move(queue));
}

void OpenVPNManager::removeObserver(const tessary::VPNStatusObserver* observer) { control_->removeObserver(observer); }

void OpenVPNManager::on(const VPNStatus& status, std::function<void()> closure) {
    control_->on(status, std::move(closure));
}

void OpenVPNManager::indicateStatus() { control_->refreshOpenVPNStatus(); }

void OpenVPNManager::removeAllObservers() { control_->removeAllObservers(); }

void OpenVPNManager::handleLog(const std::string& text) {
    log(text);
    count(text);
}

void OpenVPNManager::handleVPNError(const std::string& error, const std::optional<std::string>& message,
                                    bool isFatal) {
    if (const auto handler = onFailHandler()) handler(error + ": " + message.value_or(""));
    log(std::string(isFatal ? kFatalPrefix : "") + error + ":" + message.value_or("nil"));
    // Only the message is counted, not the error's name; a missing message counts as an empty text
    // and ends a run.
    count(message.value_or(""));
}

int OpenVPNManager::addressErrorCount() const {
    std::lock_guard lock(mutex_);
    return errorsCounter_.counter;
}

void OpenVPNManager::count(std::string_view text) {
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        action = errorsCounter_.count(text);
    }
    // Run after the lock is released, because reconnect() takes mutex_ itself.
    if (action) action();
}

}  // namespace tarnel
