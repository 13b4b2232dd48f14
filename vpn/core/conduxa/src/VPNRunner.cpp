/*
 * Keeps one back-end in use and passes its status to the observers under the number of a
 * connection attempt. `prepare` opens an attempt, `run` sets up and starts a back-end within it,
 * and `attach` only listens. Reports come in through a listener tied to one attempt, pass through
 * `heard` and reach `report`, which drops stale ones and tells observers of changes.
 * `notifyOrder_` is taken before `mutex_`, and `mutex_` is not held while back-ends or observers
 * are called.
 */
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
    // Designated initializers have to follow the order in which the structure declares its fields.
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

// Hears one back-end for one attempt and hands its reports on with that attempt's number.
class VPNRunner::AttemptListener final : public tessary::VPNStatusObserver {
public:
    AttemptListener(std::weak_ptr<VPNRunner> runner, std::uint64_t attempt)
        : runner_(std::move(runner)), attempt_(attempt) {}

    // The number is fixed when the listener is made, so a late notice still carries its old
    // attempt and can be told apart.
    void vpnStatusDidChange(tessary::VPNStatus status) override {
        if (const auto runner = runner_.lock()) runner->vpnAttemptStatusDidChange(status, attempt_);
    }

private:
    const std::weak_ptr<VPNRunner> runner_;
    const std::uint64_t attempt_;
};

std::shared_ptr<VPNRunner> VPNRunner::create() { return std::make_shared<VPNRunner>(Private{}); }

VPNRunner::~VPNRunner() {
    if (const auto backend = manager_.lock(); backend && listener_) backend->removeObserver(listener_.get());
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

// Returns false for a stale report alone; an unchanged status gives true without a notice. For
// example, once attempt 5 has begun, a disconnected heard for attempt 4 fails the comparison and
// changes nothing.
bool VPNRunner::report(tessary::VPNStatus status, bool newAttempt, std::optional<std::uint64_t> heardFor) {
    // Every change is told with its own value and attempt, in the order the changes were made: a
    // queued notice that read the status only when it ran turned an old tunnel's end, followed at
    // once by the next start, into two starts, and a failed reconnect went unannounced.
    std::lock_guard order(notifyOrder_);
    std::uint64_t attempt = 0;
    {
        std::lock_guard lock(mutex_);
        if (heardFor && *heardFor != attempt_) return false;
        if (newAttempt) {
            // A new attempt skips the comparison of statuses, so connecting is announced again
            // even when the status was already connecting.
            attempt_ = tessary::nextConnectionAttempt();
        } else if (status_ == status) {
            return true;
        }
        status_ = status;
        attempt = attempt_;
    }
    // `mutex_` is free by now, so an observer told on this thread can call `status`.
    observiationHandler_.notify(
        [weak = weak_from_this(), status, attempt](tessary::VPNStatusObserver& observer) {
            if (weak.lock()) observer.vpnAttemptStatusDidChange(status, attempt);
        });
    return true;
}

std::shared_ptr<partola::VPNBackend> VPNRunner::manager() const {
    std::lock_guard lock(mutex_);
    return manager_.lock();
}

void VPNRunner::attach(const std::shared_ptr<partola::VPNBackend>& backend) {
    leaveBackend();
    listenTo(backend);
    // Asked once the listener is in place, so that a report made in answer reaches the runner.
    backend->indicateStatus();
}

void VPNRunner::prepare() {
    log("prepare");
    leaveBackend();
    report(tessary::VPNStatus::connecting, true);
}

// Cuts the reports but keeps `manager_`, so `manager` still gives the old back-end while the next
// server loads and a stop can reach it.
void VPNRunner::leaveBackend() {
    std::shared_ptr<tessary::VPNStatusObserver> listener;
    {
        std::lock_guard lock(mutex_);
        // The local pointer keeps the listener alive until the back-end has removed it.
        listener = std::move(listener_);
    }
    if (const auto backend = manager()) {
        if (listener) backend->removeObserver(listener.get());
        backend->setOnFailHandler(nullptr);
    }
}

void VPNRunner::listenTo(const std::shared_ptr<partola::VPNBackend>& backend) {
    std::shared_ptr<tessary::VPNStatusObserver> listener;
    {
        std::lock_guard lock(mutex_);
        manager_ = backend;
        // Takes the number under the same lock as the back-end, so the two belong to one attempt.
        listener_ = std::make_shared<AttemptListener>(weak_from_this(), attempt_);
        listener = listener_;
    }
    // Outside the lock: a back-end that reported at once from here would otherwise deadlock in
    // `report`.
    backend->addObserver(listener);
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
    // Usually changes nothing, since `prepare` has already set connecting; then no second notice
    // goes out.
    setStatus(tessary::VPNStatus::connecting);
    {
        std::lock_guard lock(mutex_);
        manager_ = manager;
    }
    // Captures its own copy of the name, so a failure is recorded under the location of this run
    // even if `locationName_` has changed since.
    manager->setOnFailHandler([locationName](const std::string& message) {
        tessary::EventsRecorder::shared()->record(tessary::EngineEvent::connectionFailure(locationName, message));
    });
    manager->setServer(serverInfo(server));
    manager->setPreferences(preferences);
    // Listens before the start, so that reports made during `start` are heard.
    listenTo(manager);
    return manager->start();
}

void VPNRunner::vpnStatusDidChange(tessary::VPNStatus status) { heard(status, std::nullopt); }

void VPNRunner::vpnAttemptStatusDidChange(tessary::VPNStatus status, std::uint64_t attempt) {
    heard(status, attempt);
}

void VPNRunner::heard(tessary::VPNStatus status, std::optional<std::uint64_t> attempt) {
    if (!report(status, false, attempt)) {
        log("Dropped " + tessary::description(status) + ", a status of an earlier attempt");
        return;
    }
    log("vpnStatusDidChange(status:), " + tessary::description(status));
    if (status == tessary::VPNStatus::connected) {
        std::string locationName;
        {
            std::lock_guard lock(mutex_);
            // Copied out under the lock, so that the event is recorded without holding it.
            locationName = locationName_;
        }
        tessary::EventsRecorder::shared()->record(tessary::EngineEvent::connectionSuccess(locationName));
        tessary::ExceptionTrackingContainer::addInfo("VPN Connected", tessary::EventCategory::vpn);
    } else if (status == tessary::VPNStatus::disconnected) {
        tessary::ExceptionTrackingContainer::addInfo("VPN Disconnected", tessary::EventCategory::vpn);
    }
}

}  // namespace conduxa
