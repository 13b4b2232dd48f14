#include "conduxa/VPNRunner.h"

#include <sstream>
#include <utility>

#include "platform/describe/Describe.h"
#include "tessary/ConnectionAttempt.h"
#include "tessary/EngineEvent.h"
#include "tessary/EventsRecorder.h"
#include "tessary/ExceptionTrackingContainer.h"

namespace conduxa {

namespace {

// Names the object without anything it holds.
std::string describeObject(const void* object) {
    std::ostringstream text;
    text << "partola::VPNBackend@" << object;
    return text.str();
}

// The record without its password and configuration text.
std::string describeServer(const gorvath::VPNServer& server) {
    return "VPNServer(region: " + server.region + ", protocol: " + server.protocol +
           ", port: " + std::to_string(server.port) + ", addresses: " + platform::describe(server.addresses) +
           ", endpoint: " + platform::describe(server.endpoint) + ")";
}

}  // namespace

partola::VPNServerInfo serverInfo(const gorvath::VPNServer& server) {
    return partola::VPNServerInfo{.username = server.username,
                                  .password = server.password,
                                  .addresses = server.addresses,
                                  .config = server.config,
                                  .dns = server.dns,
                                  .dnsGuard = server.dnsGuard,
                                  .ipv4 = server.ipv4,
                                  .endpoint = server.endpoint,
                                  .publicKey = server.publicKey,
                                  .address = server.address,
                                  .port = server.port};
}

std::shared_ptr<VPNRunner> VPNRunner::create() { return std::make_shared<VPNRunner>(Private{}); }

VPNRunner::~VPNRunner() {
    if (const auto backend = manager_.lock()) backend->removeObserver(this);
}

void VPNRunner::addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                            std::shared_ptr<platform::DispatchQueue> queue) {
    observiationHandler_.addObserver(std::move(observer), std::move(queue));
}

void VPNRunner::removeObserver(const tessary::VPNStatusObserver* observer) { observiationHandler_.removeObserver(observer); }

tessary::VPNStatus VPNRunner::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void VPNRunner::setStatus(tessary::VPNStatus status) { report(status, false); }

void VPNRunner::report(tessary::VPNStatus status, bool newAttempt) {
    // Every change is told with its own value and attempt, in the order the changes were made: a
    // queued notice that read the status only when it ran turned an old tunnel's end, followed at
    // once by the next start, into two starts, and a failed reconnect went unannounced.
    std::lock_guard order(notifyOrder_);
    std::uint64_t attempt = 0;
    {
        std::lock_guard lock(mutex_);
        if (newAttempt) {
            attempt_ = tessary::nextConnectionAttempt();
        } else if (status_ == status) {
            return;
        }
        status_ = status;
        attempt = attempt_;
    }
    observiationHandler_.notify(
        [weak = weak_from_this(), status, attempt](tessary::VPNStatusObserver& observer) {
            if (weak.lock()) observer.vpnAttemptStatusDidChange(status, attempt);
        });
}

std::shared_ptr<partola::VPNBackend> VPNRunner::manager() const {
    std::lock_guard lock(mutex_);
    return manager_.lock();
}

void VPNRunner::attach(const std::shared_ptr<partola::VPNBackend>& backend) {
    {
        std::lock_guard lock(mutex_);
        manager_ = backend;
    }
    backend->addObserver(weak_from_this());
    backend->indicateStatus();
}

void VPNRunner::prepare() {
    log("prepare");
    leaveBackend();
    report(tessary::VPNStatus::connecting, true);
}

void VPNRunner::leaveBackend() {
    if (const auto backend = manager()) {
        backend->removeObserver(this);
        backend->setOnFailHandler(nullptr);
    }
}

bool VPNRunner::run(const std::shared_ptr<partola::VPNBackend>& manager, const gorvath::VPNServer& server,
                    const partola::VPNPreferences& preferences, const std::string& locationName) {
    log("run using manager: " + describeObject(manager.get()) + ", for server: " + describeServer(server) +
        ", with preferences: " + preferences.description());
    {
        std::lock_guard lock(mutex_);
        locationName_ = locationName;
    }
    // Still the attempt that `prepare` began.
    log("prepare");
    leaveBackend();
    setStatus(tessary::VPNStatus::connecting);
    {
        std::lock_guard lock(mutex_);
        manager_ = manager;
    }
    manager->setOnFailHandler([locationName](const std::string& message) {
        tessary::EventsRecorder::shared()->record(tessary::EngineEvent::connectionFailure(locationName, message));
    });
    manager->setServer(serverInfo(server));
    manager->setPreferences(preferences);
    manager->addObserver(weak_from_this());
    return manager->start();
}

void VPNRunner::vpnStatusDidChange(tessary::VPNStatus status) {
    log("vpnStatusDidChange(status:), " + tessary::description(status));
    setStatus(status);
    if (status == tessary::VPNStatus::connected) {
        std::string locationName;
        {
            std::lock_guard lock(mutex_);
            locationName = locationName_;
        }
        tessary::EventsRecorder::shared()->record(tessary::EngineEvent::connectionSuccess(locationName));
        tessary::ExceptionTrackingContainer::addInfo("VPN Connected", tessary::EventCategory::vpn);
    } else if (status == tessary::VPNStatus::disconnected) {
        tessary::ExceptionTrackingContainer::addInfo("VPN Disconnected", tessary::EventCategory::vpn);
    }
}

}  // namespace conduxa
