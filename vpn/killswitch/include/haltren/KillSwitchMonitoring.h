#pragma once

#include <functional>
#include <memory>

#include "haltren/KillSwitchObserver.h"

namespace platform {
class DispatchQueue;
}

namespace haltren {

// Following the kill switch's state.
class KillSwitchMonitoring {
public:
    virtual ~KillSwitchMonitoring() = default;

    // Observers are held weakly and called on their queue, or on the answering thread without one.
    virtual void addObserver(std::weak_ptr<KillSwitchObserver> observer,
                             std::shared_ptr<platform::DispatchQueue> queue = nullptr) = 0;
    virtual void removeObserver(const KillSwitchObserver* observer) = 0;
    // The helper's answer; when the helper cannot answer (killed, restarting), the last answer it
    // gave, since its block outlives it. The completion does not run when there is no helper
    // client to ask.
    virtual void isEnabled(std::function<void(bool)> completion) = 0;
};

}  // namespace haltren
