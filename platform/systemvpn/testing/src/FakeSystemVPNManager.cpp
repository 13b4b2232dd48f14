/*
 * Plays the system VPN manager and its connection in memory, so that tests can script results and
 * inspect what was called. Setters change the in-memory values under the manager's mutex; load,
 * save and remove go through perform, which records the call at once and finishes it later on a
 * serial queue. The connection has its own mutex for starts and stops and an atomic status, which
 * only the test changes. Scripted results have to be queued before the call that is to take them.
 */
#include "platform_systemvpn_testing/FakeSystemVPNManager.h"

#include <string>
#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/notifications/NotificationCenter.h"

namespace platform_systemvpn_testing {

std::shared_ptr<FakeSystemVPNConnection> FakeSystemVPNConnection::create(platform::SystemVPNStatus status) {
    // The constructor is public for make_shared, but its Private argument can be named only inside
    // the class. Objects thus come from create and are owned by a shared_ptr, which
    // shared_from_this needs.
    return std::make_shared<FakeSystemVPNConnection>(Private{}, status);
}

// Takes no lock, so an observer that runs during the post can call back into this connection.
void FakeSystemVPNConnection::postStatusChange() {
    platform::NotificationCenter::defaultCenter()->post(std::string(platform::kSystemVPNStatusDidChangeNotification),
                                                        shared_from_this());
}

void FakeSystemVPNConnection::changeStatus(platform::SystemVPNStatus status) {
    // The status is stored before the post, so an observer that reads status() sees the new value.
    setStatus(status);
    postStatusChange();
}

std::expected<void, platform::Error> FakeSystemVPNConnection::startVPNTunnel(const platform::SystemVPNStartOptions& options) {
    std::lock_guard lock(mutex_);
    // Recorded before the scripted result is looked at, so refused starts show up in starts() too.
    // The status does not move; a test that wants connecting or connected calls changeStatus.
    starts_.push_back(options);
    if (scriptedStarts_.empty()) return {};
    auto result = std::move(scriptedStarts_.front());
    scriptedStarts_.pop_front();
    // An entry without an error is a scripted success. It still uses up its place in the queue, so
    // a success followed by an error refuses the second start.
    if (result) return std::unexpected(std::move(*result));
    return {};
}

void FakeSystemVPNConnection::stopVPNTunnel() {
    std::lock_guard lock(mutex_);
    ++stops_;
}

void FakeSystemVPNConnection::scriptStart(std::optional<platform::Error> result) {
    std::lock_guard lock(mutex_);
    scriptedStarts_.push_back(std::move(result));
}

std::vector<platform::SystemVPNStartOptions> FakeSystemVPNConnection::starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

std::size_t FakeSystemVPNConnection::stopCount() const {
    std::lock_guard lock(mutex_);
    return stops_;
}

std::shared_ptr<FakeSystemVPNManager> FakeSystemVPNManager::create() {
    return std::make_shared<FakeSystemVPNManager>(Private{});
}

// The connection is made once, with status invalid, and stays the same object for the manager's
// whole life, so observers can register with it as sender at any time.
FakeSystemVPNManager::FakeSystemVPNManager(Private)
    : connection_(FakeSystemVPNConnection::create()),
      queue_(platform::DispatchQueue::serial("FakeSystemVPNManager")) {}

void FakeSystemVPNManager::script(Call call, std::optional<platform::Error> result) {
    std::lock_guard lock(mutex_);
    // Results are queued by kind of call, so one scripted for a save is not used up by a load that
    // comes first.
    scripted_[call].push_back(std::move(result));
}

std::vector<FakeSystemVPNManager::Call> FakeSystemVPNManager::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<FakeSystemVPNManager::Preferences> FakeSystemVPNManager::saved() const {
    std::lock_guard lock(mutex_);
    return saved_;
}

std::optional<FakeSystemVPNManager::Preferences> FakeSystemVPNManager::stored() const {
    std::lock_guard lock(mutex_);
    return stored_;
}

std::optional<std::string> FakeSystemVPNManager::localizedDescription() const {
    std::lock_guard lock(mutex_);
    return current_.localizedDescription;
}

void FakeSystemVPNManager::setLocalizedDescription(std::optional<std::string> description) {
    std::lock_guard lock(mutex_);
    current_.localizedDescription = std::move(description);
}

std::shared_ptr<platform::IKEv2Protocol> FakeSystemVPNManager::protocolConfiguration() const {
    std::lock_guard lock(mutex_);
    return current_.protocolConfiguration;
}

void FakeSystemVPNManager::setProtocolConfiguration(std::shared_ptr<platform::IKEv2Protocol> configuration) {
    std::lock_guard lock(mutex_);
    // Only the pointer is kept, so a load after a save gives back the same protocol object, which
    // the tests compare by address.
    current_.protocolConfiguration = std::move(configuration);
}

bool FakeSystemVPNManager::isEnabled() const {
    std::lock_guard lock(mutex_);
    return current_.isEnabled;
}

void FakeSystemVPNManager::setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    current_.isEnabled = enabled;
}

bool FakeSystemVPNManager::isOnDemandEnabled() const {
    std::lock_guard lock(mutex_);
    return current_.isOnDemandEnabled;
}

void FakeSystemVPNManager::setOnDemandEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    current_.isOnDemandEnabled = enabled;
}

std::vector<platform::OnDemandRule> FakeSystemVPNManager::onDemandRules() const {
    std::lock_guard lock(mutex_);
    return current_.onDemandRules;
}

void FakeSystemVPNManager::setOnDemandRules(std::vector<platform::OnDemandRule> rules) {
    std::lock_guard lock(mutex_);
    current_.onDemandRules = std::move(rules);
}

void FakeSystemVPNManager::loadFromPreferences(Completion completion) {
    perform(Call::load, std::move(completion), [](FakeSystemVPNManager& manager) {
        // perform holds the manager's mutex here, so the fields are used directly; calling a
        // locking getter or setter would deadlock.
        if (manager.stored_) manager.current_ = *manager.stored_;
    });
}

void FakeSystemVPNManager::saveToPreferences(Completion completion) {
    perform(Call::save, std::move(completion), [](FakeSystemVPNManager& manager) {
        manager.stored_ = manager.current_;
        // The history is separate from the store: a later removal empties stored_ but leaves
        // saved_ as it was.
        manager.saved_.push_back(manager.current_);
    });
}

void FakeSystemVPNManager::removeFromPreferences(Completion completion) {
    perform(Call::remove, std::move(completion), [](FakeSystemVPNManager& manager) { manager.stored_.reset(); });
}

// The scripted result is taken when the call is made, so results match calls in call order. The
// step in `apply` runs later on the queue and reads memory at that time: a value set between a
// save call and its completion may be stored by that save. Tests wait for the completion before
// changing such values.
void FakeSystemVPNManager::perform(Call call, Completion completion, void (*apply)(FakeSystemVPNManager&)) {
    std::optional<platform::Error> result;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        auto& queued = scripted_[call];
        if (!queued.empty()) {
            result = std::move(queued.front());
            queued.pop_front();
        }
    }
    // The queue's block keeps the fake alive until the completion has run, as a system service
    // keeps its client's request.
    queue_->async([self = shared_from_this(), result = std::move(result), apply, completion = std::move(completion)] {
        // The lock covers only the change and is released before the completion runs. The mutex is
        // not recursive, so a completion that calls a getter or starts another call would
        // otherwise block forever.
        if (!result) {
            std::lock_guard lock(self->mutex_);
            apply(*self);
        }
        if (completion) completion(result);
    });
}

}  // namespace platform_systemvpn_testing
