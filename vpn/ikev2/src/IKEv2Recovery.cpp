// How the IKEv2 back-end keeps a connection without the user: the network's loss and return, and
// the check after the computer wakes.
#include <chrono>

#include "bedrune/Reachability.h"
#include "nevari/IKEv2Manager.h"
#include "platform/dispatch/DispatchQueue.h"

namespace nevari {

void IKEv2Manager::networkLost() {
    log("Unreachable");
    FailHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (disconnectReason_ != DisconnectReason::none) return;
        disconnectReason_ = DisconnectReason::unreachable;
        handler = onFailHandler_;
    }
    if (handler) handler("NoInternetAccess");
    disconnect(nullptr);
}

void IKEv2Manager::networkBack() {
    log("Reachable");
    if (disconnectReason() != DisconnectReason::unreachable) return;
    resetIterator();
    if (reachability_) (void)reachability_->startNotifier();
    setReason(DisconnectReason::none);
    connect();
}

void IKEv2Manager::goingToSleep() {
    log("(︶｡︶ ) (︶｡︶ ) (︶｡︶ ) (︶｡︶ ) GOING SLEEP");
    if (status() != platform::SystemVPNStatus::connected) return;
    std::lock_guard lock(mutex_);
    shouldValidateConnection_ = true;
}

void IKEv2Manager::wokeUp() {
    log("ヾ(   ͡  Ｏ  ͡ )ﾂ ヾ(   ͡  Ｏ  ͡ )ﾂ ヾ(   ͡  Ｏ  ͡ )ﾂ ヾ(   ͡  Ｏ  ͡ )ﾂ WAKE UP");
    {
        std::lock_guard lock(mutex_);
        if (!shouldValidateConnection_) return;
        shouldValidateConnection_ = false;
    }
    // Scheduled before the line is written, so a reader of the line finds the check pending.
    const std::weak_ptr<IKEv2Manager> weak = weak_from_this();
    validationQueue_->asyncAfter(std::chrono::seconds(3), [weak] {
        if (const auto self = weak.lock()) self->validateConnection();
    });
    log("Validate Connection");
}

// A tunnel that went down over sleep without anybody stopping it is brought back from the first
// address.
void IKEv2Manager::validateConnection() {
    if (!reachability_) return;
    log("Start RunLoop");
    (void)reachability_->connection();
    if (status() != platform::SystemVPNStatus::disconnected || disconnectReason() != DisconnectReason::none) return;
    const std::weak_ptr<IKEv2Manager> weak = weak_from_this();
    validationQueue_->asyncAfter(std::chrono::seconds(1), [weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->resetIterator();
        self->connect();
    });
    log("Restart");
}

}  // namespace nevari
