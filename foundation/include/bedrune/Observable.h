#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "bedrune/ObservationToken.h"
#include "bedrune/WeakSet.h"

namespace bedrune {

// Gives its adopter a list of weakly held observers:
//
//     class UserService : public bedrune::Observable<UserServiceObserver> { ... };
//     service->addObserver(observer);
//     notifyObservers([](UserServiceObserver& o) { o.userChanged(); });
//
// Observers are called on the notifying thread, outside every lock, over a snapshot of the live
// ones taken when the notification starts: an observer may add, remove or notify from its
// callback; one added meanwhile is not called by that notification; one that is gone is never
// called.
template <class ObserverType>
class Observable {
public:
    using Observer = ObserverType;

    virtual ~Observable() = default;

    virtual std::shared_ptr<ObservationToken> addObserver(const std::shared_ptr<Observer>& observer) {
        observerSet_->insert(observer);
        std::weak_ptr<WeakSet<Observer>> set = observerSet_;
        return std::make_shared<ObservationToken>([set, observer] {
            if (const auto live = set.lock()) live->remove(observer);
        });
    }

    virtual std::vector<std::shared_ptr<ObservationToken>> addObservers(
        const std::vector<std::shared_ptr<Observer>>& observers) {
        std::vector<std::shared_ptr<ObservationToken>> tokens;
        tokens.reserve(observers.size());
        for (const auto& observer : observers) tokens.push_back(addObserver(observer));
        return tokens;
    }

    virtual void removeObserver(const std::shared_ptr<Observer>& observer) { observerSet_->remove(observer); }

    virtual void removeAllObservers() { observerSet_->removeAllObjects(); }

    virtual void notifyObservers(const std::function<void(Observer&)>& body) {
        for (const auto& observer : observerSet_->allObjects()) body(*observer);
    }

    // Calls the body with the observers that are also a T; the others are skipped.
    template <class T, class Body>
    void notifyObservers(Body&& body) {
        for (const auto& observer : observerSet_->allObjects()) {
            if (const auto typed = std::dynamic_pointer_cast<T>(observer)) body(*typed);
        }
    }

    WeakSet<Observer>& observerSet() const { return *observerSet_; }

protected:
    Observable() = default;

private:
    // Shared so that a token can hold it weakly; it lives exactly as long as the observable.
    const std::shared_ptr<WeakSet<Observer>> observerSet_ = std::make_shared<WeakSet<Observer>>();
};

}  // namespace bedrune
