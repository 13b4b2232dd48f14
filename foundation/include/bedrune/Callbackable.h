#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "bedrune/CallbackRegistry.h"

namespace bedrune {

// A registry of closures keyed by a kind of event that its adopter fires:
//
//     class ProxyModule : public bedrune::Callbackable<ProxyStatus> {
//         ProxyModule() : Callbackable(platform::DispatchQueue::serial("ProxyModule")) {}
//         void started() { callback(ProxyStatus::running); }
//     };
//     module->on(ProxyStatus::running, [] { ... });
//
// The queue, when given, serialises the registry (see CallbackRegistry).
template <class Key>
class Callbackable {
public:
    using CallbackType = Key;
    using Closure = typename CallbackRegistry<Key>::Closure;

    virtual ~Callbackable() = default;

    const std::shared_ptr<platform::DispatchQueue>& queue() const { return callbacks_.queue(); }

    virtual void on(const Key& kind, Closure closure) { callbacks_.on(kind, std::move(closure)); }
    virtual void clear(const Key& kind) { callbacks_.clear(kind); }
    virtual void callback(const Key& kind) { callbacks_.callback(kind); }
    // Runs the kind's closures and empties its list in one step, so that a closure registered
    // meanwhile is kept for the next callback rather than dropped.
    void callbackOnce(const Key& kind) { callbacks_.callbackOnce(kind); }

protected:
    explicit Callbackable(std::shared_ptr<platform::DispatchQueue> queue = nullptr) : callbacks_(std::move(queue)) {}

    CallbackRegistry<Key>& callbacks() { return callbacks_; }
    const CallbackRegistry<Key>& callbacks() const { return callbacks_; }

private:
    CallbackRegistry<Key> callbacks_;
};

}  // namespace bedrune
