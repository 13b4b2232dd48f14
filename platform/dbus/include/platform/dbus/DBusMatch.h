#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

namespace detail {
class BusPump;
}

// Keeps one signal match of a DBusConnection in place. Dropping it (or reset()) ends the match:
// no delivery starts after that, and the bus forgets the rule soon after, on its own thread.
class DBusMatch {
public:
    DBusMatch() = default;
    DBusMatch(std::weak_ptr<detail::BusPump> pump, std::uint64_t id, std::shared_ptr<std::atomic<bool>> active);
    DBusMatch(DBusMatch&& other) noexcept;
    DBusMatch& operator=(DBusMatch&& other) noexcept;
    DBusMatch(const DBusMatch&) = delete;
    DBusMatch& operator=(const DBusMatch&) = delete;
    ~DBusMatch();

    void reset();

private:
    std::weak_ptr<detail::BusPump> pump_;
    std::uint64_t id_ = 0;
    std::shared_ptr<std::atomic<bool>> active_;
};

}  // namespace platform
