/*
 * Matches each post against the registrations and hands the notification to their observers,
 * directly or through their queues. addObserver() fills a registration and the set returns the
 * token that removes it. post() works on a snapshot taken from the set, and the registration's
 * `active` flag stops calls that have not begun when the token goes.
 */
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

struct NotificationCenter::Registration {
    std::string name;
    // Held weakly; compared by owner, so that an object that ended can never be mistaken for a
    // new one at the same address.
    std::weak_ptr<void> sender;
    // Set when addObserver() got a null sender. The empty weak pointer alone would match no posted
    // object.
    bool anySender = false;
    std::shared_ptr<DispatchQueue> queue;
    Observer observer;
    // Cleared on removal, so that deliveries not yet started do nothing.
    std::atomic<bool> active{true};

    // Two pointers share an owner when neither orders before the other. A post without a sender
    // reaches only observers of any sender.
    bool matches(const std::string& postedName, const std::shared_ptr<void>& postedSender) const {
        if (name != postedName) return false;
        if (anySender) return true;
        return postedSender && !sender.owner_before(postedSender) && !postedSender.owner_before(sender);
    }
};

NotificationCenter::NotificationCenter(Private) : observers_(ObserverSet<Registration>::create()) {}

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
    // Never destroyed: pool threads may still post while the process exits.
    static auto* center = new std::shared_ptr<NotificationCenter>(create());
    return *center;
}

std::shared_ptr<NotificationCenter> NotificationCenter::create() {
    return std::make_shared<NotificationCenter>(Private());
}

void NotificationCenter::post(std::string name, std::shared_ptr<void> sender, NotificationUserInfo userInfo) {
    // Select before the notification is built: the moves below empty `name` and `sender`, which
    // the predicate reads.
    const auto matching = observers_->select(
        [&](const Registration& registration) { return registration.matches(name, sender); });
    if (matching.empty()) return;
    // One immutable notification is shared by all the calls, and it lives until the last queued
    // block is done, long after post() may have returned.
    auto notification = std::make_shared<const Notification>(
        Notification{std::move(name), std::move(sender), std::move(userInfo)});
    for (const auto& registration : matching) {
        if (registration->queue) {
            registration->queue->async([registration, notification] {
                if (registration->active.load()) registration->observer(*notification);
            });
        } else if (registration->active.load()) {
            // The flag is read just before each call, since an observer earlier in this loop may
            // have cancelled this one.
            registration->observer(*notification);
        }
    }
}

ObserverToken NotificationCenter::addObserver(std::string name, const std::shared_ptr<void>& sender,
                                              std::shared_ptr<DispatchQueue> queue, Observer observer) {
    auto registration = std::make_shared<Registration>();
    registration->name = std::move(name);
    registration->sender = sender;
    registration->anySender = sender == nullptr;
    registration->queue = std::move(queue);
    registration->observer = std::move(observer);
    return observers_->add(std::move(registration));
}

}  // namespace platform
