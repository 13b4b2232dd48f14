#pragma once

#include <functional>
#include <utility>

namespace platform {

// Keeps one observer registered (with a notification centre, a user-defaults suite, …):
// dropping the token, or cancel(), removes it, and deliveries already queued for it then do
// nothing. Never blocks: a delivery running on another thread at that moment may still finish.
class [[nodiscard]] ObserverToken {
public:
    ObserverToken() = default;
    // `remove` runs once, when the token is cancelled or dropped.
    explicit ObserverToken(std::function<void()> remove) : remove_(std::move(remove)) {}
    ObserverToken(ObserverToken&& other) noexcept : remove_(std::exchange(other.remove_, nullptr)) {}
    ObserverToken& operator=(ObserverToken&& other) noexcept {
        if (this != &other) {
            cancel();
            remove_ = std::exchange(other.remove_, nullptr);
        }
        return *this;
    }
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { cancel(); }

    void cancel() {
        if (auto remove = std::exchange(remove_, nullptr)) remove();
    }

private:
    std::function<void()> remove_;
};

}  // namespace platform
