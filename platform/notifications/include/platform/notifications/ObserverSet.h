#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/notifications/ObserverToken.h"

namespace platform {

// The registrations of one observable (a notification centre, a user-defaults suite), each kept
// by its token. `Registration` has a member `std::atomic<bool> active`, cleared when its token
// goes, which deliveries check before they call the observer. The set never calls out, so an
// owner may use it under its own lock.
template <class Registration>
class ObserverSet : public std::enable_shared_from_this<ObserverSet<Registration>> {
public:
    static std::shared_ptr<ObserverSet> create() { return std::make_shared<ObserverSet>(); }

    ObserverToken add(std::shared_ptr<Registration> registration) {
        std::uint64_t id;
        {
            std::lock_guard lock(mutex_);
            id = nextId_++;
            registrations_.emplace(id, std::move(registration));
        }
        return ObserverToken([weak = this->weak_from_this(), id] {
            if (auto set = weak.lock()) set->remove(id);
        });
    }

    // The registrations that `accepts`, in the order they were added.
    template <class Predicate>
    std::vector<std::shared_ptr<Registration>> select(const Predicate& accepts) const {
        std::vector<std::shared_ptr<Registration>> selected;
        std::lock_guard lock(mutex_);
        for (const auto& [id, registration] : registrations_) {
            if (accepts(*registration)) selected.push_back(registration);
        }
        return selected;
    }

private:
    void remove(std::uint64_t id) {
        std::shared_ptr<Registration> removed;
        {
            std::lock_guard lock(mutex_);
            auto found = registrations_.find(id);
            if (found == registrations_.end()) return;
            removed = std::move(found->second);
            registrations_.erase(found);
        }
        removed->active.store(false);
        // The observer (and what it captured) is released here, outside the lock.
    }

    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<Registration>> registrations_;
    std::uint64_t nextId_ = 1;
};

}  // namespace platform
