#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

namespace platform {

// A value that several threads read and write, with its own mutex. `with` hands the locked value
// to a function and returns what it returns (by value, so nothing escapes the lock). That
// function must not call out: no callback, observer, completion or delegate runs under the lock.
template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

    // Replaces the value and returns the one it held.
    T exchange(T value) {
        std::lock_guard lock(mutex_);
        return std::exchange(value_, std::move(value));
    }

    template <class F>
    auto with(F&& function) -> std::decay_t<std::invoke_result_t<F, T&>> {
        std::lock_guard lock(mutex_);
        return std::forward<F>(function)(value_);
    }

    template <class F>
    auto with(F&& function) const -> std::decay_t<std::invoke_result_t<F, const T&>> {
        std::lock_guard lock(mutex_);
        return std::forward<F>(function)(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace platform
