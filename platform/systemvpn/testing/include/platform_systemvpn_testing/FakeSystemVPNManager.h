#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/Error.h"
#include "platform/systemvpn/SystemVPNManager.h"

namespace platform {
class DispatchQueue;
}

namespace platform_systemvpn_testing {

// A connection whose status the test sets, and whose changes it posts.
class FakeSystemVPNConnection : public platform::SystemVPNConnection,
                                public std::enable_shared_from_this<FakeSystemVPNConnection> {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<FakeSystemVPNConnection> create(
        platform::SystemVPNStatus status = platform::SystemVPNStatus::invalid);

    FakeSystemVPNConnection(Private, platform::SystemVPNStatus status) : status_(status) {}

    platform::SystemVPNStatus status() const override { return status_.load(); }
    // Records the options (their values stay in the fake for the test to read) and returns the
    // scripted result, success when none was scripted.
    std::expected<void, platform::Error> startVPNTunnel(const platform::SystemVPNStartOptions& options) override;
    void stopVPNTunnel() override;

    // The result of the next start that has none yet; results queue up in order.
    void scriptStart(std::optional<platform::Error> result);
    std::vector<platform::SystemVPNStartOptions> starts() const;
    std::size_t stopCount() const;

    // Sets the status without telling anyone.
    void setStatus(platform::SystemVPNStatus status) { status_.store(status); }
    // Posts the status-change notification with this connection as sender, on the calling thread.
    void postStatusChange();
    // Both, as the manager's service does when the tunnel changes.
    void changeStatus(platform::SystemVPNStatus status);

private:
    std::atomic<platform::SystemVPNStatus> status_;
    mutable std::mutex mutex_;
    std::vector<platform::SystemVPNStartOptions> starts_;
    std::deque<std::optional<platform::Error>> scriptedStarts_;
    std::size_t stops_ = 0;
};

// A system VPN manager in memory. The values in memory and the stored ones are kept apart as the
// real manager keeps them: a save copies memory to the store, a load copies the store to memory
// (a load with nothing stored leaves memory as it is), a removal empties the store. Each
// preference call is recorded at once and completes later on the fake's own serial queue, with
// the result the test scripted for it (success when none was scripted); a failed call changes
// nothing.
class FakeSystemVPNManager : public platform::SystemVPNManager,
                             public std::enable_shared_from_this<FakeSystemVPNManager> {
    struct Private {
        explicit Private() = default;
    };

public:
    enum class Call { load, save, remove };

    // The configuration values, in memory or stored.
    struct Preferences {
        std::optional<std::string> localizedDescription;
        std::shared_ptr<platform::IKEv2Protocol> protocolConfiguration;
        bool isEnabled = false;
        bool isOnDemandEnabled = false;
        std::vector<platform::OnDemandRule> onDemandRules;
    };

    static std::shared_ptr<FakeSystemVPNManager> create();

    explicit FakeSystemVPNManager(Private);

    const std::shared_ptr<FakeSystemVPNConnection>& fakeConnection() const { return connection_; }
    // The queue every completion runs on.
    const std::shared_ptr<platform::DispatchQueue>& completionQueue() const { return queue_; }

    // The result of the next call of that kind that has none yet; results queue up in order.
    void script(Call call, std::optional<platform::Error> result);
    // Every preference call so far, in the order they were made.
    std::vector<Call> calls() const;
    // What each successful save stored, in order.
    std::vector<Preferences> saved() const;
    // The stored configuration, none when nothing is stored.
    std::optional<Preferences> stored() const;

    std::shared_ptr<platform::SystemVPNConnection> connection() const override { return connection_; }
    std::optional<std::string> localizedDescription() const override;
    void setLocalizedDescription(std::optional<std::string> description) override;
    std::shared_ptr<platform::IKEv2Protocol> protocolConfiguration() const override;
    void setProtocolConfiguration(std::shared_ptr<platform::IKEv2Protocol> configuration) override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    bool isOnDemandEnabled() const override;
    void setOnDemandEnabled(bool enabled) override;
    std::vector<platform::OnDemandRule> onDemandRules() const override;
    void setOnDemandRules(std::vector<platform::OnDemandRule> rules) override;

    void loadFromPreferences(Completion completion) override;
    void saveToPreferences(Completion completion) override;
    void removeFromPreferences(Completion completion) override;

private:
    // Records the call, takes its scripted result, and completes on the queue after `apply` has
    // run (only on success).
    void perform(Call call, Completion completion, void (*apply)(FakeSystemVPNManager&));

    const std::shared_ptr<FakeSystemVPNConnection> connection_;
    const std::shared_ptr<platform::DispatchQueue> queue_;

    mutable std::mutex mutex_;
    Preferences current_;
    std::optional<Preferences> stored_;
    std::vector<Preferences> saved_;
    std::vector<Call> calls_;
    std::map<Call, std::deque<std::optional<platform::Error>>> scripted_;
};

}  // namespace platform_systemvpn_testing
