#pragma once

#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace bedrune {

// One closure per kind of user action; registering again for a kind replaces the closure. The
// adopter looks the closure up with action() when the action happens and runs it, outside the
// lock.
template <class Key>
class Actionable {
public:
    using ActionType = Key;
    using Closure = std::function<void()>;
    using Actions = std::unordered_map<Key, Closure>;

    virtual ~Actionable() = default;

    virtual void on(const Key& kind, Closure action) {
        // The replaced closure is released after the lock: its captures' destructors may call out.
        std::lock_guard lock(mutex_);
        actions_[kind].swap(action);
    }

    // The kind's closure; empty when it has none.
    Closure action(const Key& kind) const {
        std::lock_guard lock(mutex_);
        const auto found = actions_.find(kind);
        return found == actions_.end() ? Closure{} : found->second;
    }

    Actions actions() const {
        std::lock_guard lock(mutex_);
        return actions_;
    }
    void setActions(Actions actions) {
        std::lock_guard lock(mutex_);
        actions_.swap(actions);
    }

protected:
    Actionable() = default;

private:
    mutable std::mutex mutex_;
    Actions actions_;
};

}  // namespace bedrune
