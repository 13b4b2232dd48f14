#include "haltren/KillSwitchModule.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/TimerService.h"

namespace haltren {

std::shared_ptr<KillSwitchModule> KillSwitchModule::create(Context context) {
    return std::make_shared<KillSwitchModule>(Private(), std::move(context));
}

KillSwitchModule::KillSwitchModule(Private, Context) {}

KillSwitchModule::~KillSwitchModule() {
    // The handle cancels the timer when it goes; the disable request must not wait here.
    if (const auto control = killSwitchControl_.get().lock()) {
        platform::DispatchQueue::global()->async([weak = std::weak_ptr<helper::KillSwitchControl>(control)] {
            if (const auto control = weak.lock()) control->disableKillSwitch([](bool) {});
        });
    }
}

std::shared_ptr<helper::KillSwitchControl> KillSwitchModule::killSwitchControl() const {
    return killSwitchControl_.get().lock();
}

void KillSwitchModule::setKillSwitchControl(std::weak_ptr<helper::KillSwitchControl> control) {
    killSwitchControl_.set(control);
    const auto assigned = control.lock();
    if (!assigned) return;
    assigned->isKillSwitchEnabled([weak = weak_from_this(), request = latestRequest()](std::optional<bool> enabled) {
        const auto self = weak.lock();
        if (!self || enabled == false) return;
        // A helper that cannot be asked yet is asked again until it answers.
        if (enabled) self->tellEnabled(true, request);
        self->startRefreshTimer(request);
    });
}

std::vector<std::string> KillSwitchModule::servers() const { return servers_.get(); }

void KillSwitchModule::setServers(std::vector<std::string> servers) { servers_.set(std::move(servers)); }

void KillSwitchModule::enable(const std::vector<std::string>& serversAddresses, bool isIKEv2, bool shouldPassLAN,
                              std::function<void()> completion) {
    const auto control = killSwitchControl();
    if (!control) return;
    control->enableKillSwitch(
        serversAddresses, isIKEv2, shouldPassLAN,
        [weak = weak_from_this(), completion = std::move(completion), request = newRequest()](bool enabled) {
            if (completion) completion();
            const auto self = weak.lock();
            if (!self) return;
            if (!enabled) {
                self->tellFailure(request);
                return;
            }
            self->tellEnabled(true, request);
            self->startRefreshTimer(request);
        });
}

void KillSwitchModule::disable(std::function<void()> completion) {
    const auto control = killSwitchControl();
    if (!control) return;
    control->disableKillSwitch(
        [weak = weak_from_this(), completion = std::move(completion), request = newRequest()](bool disabled) {
            if (completion) completion();
            const auto self = weak.lock();
            if (!self) return;
            if (disabled) self->tellEnabled(false, request);
            self->stopRefreshTimer(request);
        });
}

void KillSwitchModule::isEnabled(std::function<void(bool)> completion) {
    const auto control = killSwitchControl();
    if (!control) return;
    control->isKillSwitchEnabled([weak = weak_from_this(), completion = std::move(completion)](std::optional<bool> enabled) {
        const auto self = weak.lock();
        if (enabled && self) self->lastAnswer_.set(*enabled);
        // An unreachable helper has lifted nothing: the last answer stands.
        if (completion) completion(enabled ? *enabled : self && self->lastAnswer_.get());
    });
}

void KillSwitchModule::addObserver(std::weak_ptr<KillSwitchObserver> observer,
                                   std::shared_ptr<platform::DispatchQueue> queue) {
    observiationHandler_.addObserver(std::move(observer), std::move(queue));
}

void KillSwitchModule::removeObserver(const KillSwitchObserver* observer) {
    observiationHandler_.removeObserver(observer);
}

// A disable of its own: answers still under way are stale from here on.
void KillSwitchModule::invalidate() {
    newRequest();
    if (const auto control = killSwitchControl()) control->disableKillSwitch([](bool) {});
    stopRefreshTimer();
}

void KillSwitchModule::timerFire() {
    const auto control = killSwitchControl();
    if (!control) return;
    control->isKillSwitchEnabled([weak = weak_from_this(), request = latestRequest()](std::optional<bool> enabled) {
        // An unreachable helper (killed, restarting) has lifted nothing: its table outlives it, so
        // the observers keep what they were told until it answers again.
        if (!enabled) return;
        if (const auto self = weak.lock()) self->tellEnabled(*enabled, request);
    });
}

KillSwitchModule::Request KillSwitchModule::newRequest() {
    std::lock_guard lock(requestMutex_);
    return ++request_;
}

KillSwitchModule::Request KillSwitchModule::latestRequest() const {
    std::lock_guard lock(requestMutex_);
    return request_;
}

// The check and the change are one step with newRequest(), so a disable's answer never meets a
// re-check that a stale answer started after it.
void KillSwitchModule::startRefreshTimer(Request request) {
    platform::TimerHandle replaced;
    {
        std::lock_guard lock(requestMutex_);
        if (request != request_) return;
        replaced = refreshTimer_.exchange(platform::TimerService::shared().schedule(
            kRefreshInterval, kRefreshInterval, platform::DispatchQueue::main(), [weak = weak_from_this()] {
                if (const auto self = weak.lock()) self->timerFire();
            }));
    }
    // The replaced timer is cancelled as its handle goes, outside the lock.
}

void KillSwitchModule::stopRefreshTimer(Request request) {
    platform::TimerHandle stopped;
    std::lock_guard lock(requestMutex_);
    if (request != request_) return;
    stopped = refreshTimer_.exchange(platform::TimerHandle());
}

void KillSwitchModule::stopRefreshTimer() { const auto stopped = refreshTimer_.exchange(platform::TimerHandle()); }

void KillSwitchModule::tellEnabled(bool enabled, Request request) {
    if (request != latestRequest()) return;
    lastAnswer_.set(enabled);
    // Observers hold the module only for the call; a notice that outlives the module is dropped.
    observiationHandler_.notify([weak = weak_from_this(), enabled](KillSwitchObserver& observer) {
        const auto self = weak.lock();
        if (!self) return;
        if (enabled) {
            observer.killSwitchDidEnable(*self);
        } else {
            observer.killSwitchDidDisable(*self);
        }
    });
}

void KillSwitchModule::tellFailure(Request request) {
    if (request != latestRequest()) return;
    observiationHandler_.notify([weak = weak_from_this()](KillSwitchObserver& observer) {
        if (const auto self = weak.lock()) observer.killSwitchDidFailToEnable(*self);
    });
}

}  // namespace haltren
