#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/notifications/Notification.h"
#include "platform/notifications/ObserverSet.h"
#include "platform/notifications/ObserverToken.h"

namespace platform {

class DispatchQueue;

// Delivers posted notifications to the observers registered for their name (and sender).
// Observers run with no lock held: one added during a post is not called by that post, one
// removed during a post may still be. Any thread may post and register.
class NotificationCenter {
    struct Private {
        explicit Private() = default;
    };

public:
    using Observer = std::function<void(const Notification&)>;

    // The process's centre, never destroyed.
    static std::shared_ptr<NotificationCenter> defaultCenter();
    static std::shared_ptr<NotificationCenter> create();

    explicit NotificationCenter(Private);
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Calls the matching observers: those without a queue at once on this thread, in the order
    // they were added; those with a queue asynchronously on it (post does not wait for them).
    void post(std::string name, std::shared_ptr<void> sender = nullptr, NotificationUserInfo userInfo = {});

    // Observes `name` posted by `sender` (compared by identity and held weakly), or by anyone
    // when `sender` is null. With a queue the observer runs on it, else on the posting thread.
    ObserverToken addObserver(std::string name, const std::shared_ptr<void>& sender,
                              std::shared_ptr<DispatchQueue> queue, Observer observer);

private:
    struct Registration;

    const std::shared_ptr<ObserverSet<Registration>> observers_;
};

}  // namespace platform
