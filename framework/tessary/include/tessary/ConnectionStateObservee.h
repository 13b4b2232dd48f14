#pragma once

#include <memory>

namespace platform {
class DispatchQueue;
}

namespace tessary {

class ConnectionStateObserver;

// Something whose connection state can be observed; observers are held weakly and called on
// the queue they gave, or on the reporting thread without one.
class ConnectionStateObservee {
public:
    virtual ~ConnectionStateObservee() = default;

    virtual void addObserver(std::weak_ptr<ConnectionStateObserver> observer,
                             std::shared_ptr<platform::DispatchQueue> queue = nullptr) = 0;
    virtual void removeObserver(const ConnectionStateObserver* observer) = 0;
};

}  // namespace tessary
