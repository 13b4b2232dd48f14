#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bedrune/Callbackable.h"
#include "partola/VPNBackend.h"
#include "partola/VPNRecoverable.h"
#include "platform/dispatch/DispatchQueue.h"
#include "testbed/Recorder.h"
#include "tessary/ObserviationHandler.h"

namespace conduxa::testing {

// What a scripted back-end reports when started and stopped, and what its start answers.
struct BackendScript {
    std::vector<tessary::VPNStatus> onStart{tessary::VPNStatus::connecting, tessary::VPNStatus::connected};
    bool startResult = true;
    // Reported through the failure handler after the start statuses, then `disconnected`.
    std::optional<std::string> failure;
    std::vector<tessary::VPNStatus> onStop{tessary::VPNStatus::disconnecting, tessary::VPNStatus::disconnected};
    // Stop completions wait for `releaseStops()`.
    bool holdStops = false;
};

// A back-end that plays a script: the statuses it reports when started and when stopped, what
// its start answers, and a failure text. Every report runs on the calling thread, in order:
// observers first, then the one-shots of that status.
class ScriptedBackend : public partola::VPNBackend, public partola::VPNRecoverable {
public:
    using Script = BackendScript;

    explicit ScriptedBackend(Script script = {}) : script_(std::move(script)) {}

    // What happened, in order: "start", "stop", "stop completion".
    testbed::Recorder<std::string> calls;
    testbed::Recorder<partola::VPNServerInfo> startedWith;

    void setScript(Script script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }

    // Reports a status as the tunnel would.
    void report(tessary::VPNStatus status) {
        {
            std::lock_guard lock(mutex_);
            status_ = status;
        }
        observers_.notify([status](tessary::VPNStatusObserver& observer) { observer.vpnStatusDidChange(status); });
        oneShots_.callbackOnce(status);
    }
    void fail(const std::string& message) {
        if (const auto handler = onFailHandler()) handler(message);
    }

    void stop(std::function<void()> completion) override {
        calls.record("stop");
        for (const auto status : script().onStop) report(status);
        if (script().holdStops) {
            std::lock_guard lock(mutex_);
            heldStops_.push_back(std::move(completion));
            return;
        }
        calls.record("stop completion");
        if (completion) completion();
    }
    // The stops whose completions wait for `releaseStops()`: "stop" is recorded before its
    // statuses are reported, so only this says that a release will reach it.
    std::size_t heldStops() const {
        std::lock_guard lock(mutex_);
        return heldStops_.size();
    }
    // Runs the held stop completions in the order of their stops.
    void releaseStops() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(heldStops_);
        }
        for (auto& completion : held) {
            calls.record("stop completion");
            if (completion) completion();
        }
    }
    bool start() override {
        const auto played = script();
        startedWith.record(server().value_or(partola::VPNServerInfo{}));
        calls.record("start");
        if (!played.startResult) return false;
        for (const auto status : played.onStart) report(status);
        if (played.failure) {
            fail(*played.failure);
            report(tessary::VPNStatus::disconnected);
        }
        return true;
    }
    std::optional<partola::VPNServerInfo> server() const override {
        std::lock_guard lock(mutex_);
        return server_;
    }
    void setServer(std::optional<partola::VPNServerInfo> server) override {
        std::lock_guard lock(mutex_);
        server_ = std::move(server);
    }
    std::optional<std::string> currentAddress() const override { return std::nullopt; }

    bool isConnected() const override { return status() == tessary::VPNStatus::connected; }
    bool isConnecting() const override { return status() == tessary::VPNStatus::connecting; }
    bool isDisconnected() const override { return status() == tessary::VPNStatus::disconnected; }
    bool isBusy() const override { return isConnecting() || status() == tessary::VPNStatus::disconnecting; }
    FailHandler onFailHandler() const override {
        std::lock_guard lock(mutex_);
        return onFailHandler_;
    }
    void setOnFailHandler(FailHandler handler) override {
        std::lock_guard lock(mutex_);
        onFailHandler_ = std::move(handler);
    }

    partola::VPNPreferences preferences() const override {
        std::lock_guard lock(mutex_);
        return preferences_;
    }
    void setPreferences(partola::VPNPreferences preferences) override {
        std::lock_guard lock(mutex_);
        preferences_ = preferences;
    }

    void addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override {
        observers_.addObserver(std::move(observer), std::move(queue));
    }
    void removeObserver(const tessary::VPNStatusObserver* observer) override { observers_.removeObserver(observer); }
    void on(const tessary::VPNStatus& status, std::function<void()> closure) override {
        oneShots_.on(status, std::move(closure));
    }
    void indicateStatus() override { report(status()); }
    void removeAllObservers() override { observers_.removeAllObservers(); }

    std::shared_ptr<partola::VPNRecoverDelegate> recoverDelegate() const override {
        std::lock_guard lock(mutex_);
        return recoverDelegate_.lock();
    }
    void setRecoverDelegate(std::weak_ptr<partola::VPNRecoverDelegate> delegate) override {
        std::lock_guard lock(mutex_);
        recoverDelegate_ = std::move(delegate);
    }

    tessary::VPNStatus status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }

private:
    class OneShots : public bedrune::Callbackable<tessary::VPNStatus> {};

    Script script() const {
        std::lock_guard lock(mutex_);
        return script_;
    }

    mutable std::mutex mutex_;
    Script script_;
    tessary::VPNStatus status_ = tessary::VPNStatus::disconnected;
    std::optional<partola::VPNServerInfo> server_;
    FailHandler onFailHandler_;
    partola::VPNPreferences preferences_{false};
    std::weak_ptr<partola::VPNRecoverDelegate> recoverDelegate_;
    std::vector<std::function<void()>> heldStops_;
    tessary::ObserviationHandler<tessary::VPNStatusObserver> observers_;
    OneShots oneShots_;
};

}  // namespace conduxa::testing
