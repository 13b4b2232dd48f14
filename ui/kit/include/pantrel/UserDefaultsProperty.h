#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/RawValueEnumeration.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"

namespace pantrel {

// What may name a stored value: a text, or an enumeration whose raw value is a text.
template <class K>
concept UserDefaultsKey =
    std::convertible_to<const K&, std::string_view> ||
    (platform::RawValueEnumeration<K> &&
     std::convertible_to<typename platform::RawValues<K>::RawValue, std::string_view>);

template <UserDefaultsKey K>
std::string userDefaultsKeyValue(const K& key) {
    if constexpr (std::convertible_to<const K&, std::string_view>) {
        return std::string(std::string_view(key));
    } else {
        return std::string(rawValue(key));
    }
}

// A value of one of the user defaults' kinds, kept in a suite under a key with a default, and one
// callback, run on `notifyQueue` after each change of the key (by anyone), never inside the write.
template <class T>
class UserDefaultsProperty {
    struct Private {
        explicit Private() = default;
    };

public:
    using Callback = std::function<void(const T&)>;

    template <UserDefaultsKey K>
    static std::shared_ptr<UserDefaultsProperty> create(const K& key, T defaultValue,
                                                        std::shared_ptr<platform::DispatchQueue> notifyQueue,
                                                        std::shared_ptr<platform::UserDefaults> defaults) {
        auto property = std::make_shared<UserDefaultsProperty>(Private{}, userDefaultsKeyValue(key),
                                                               std::move(defaultValue), std::move(notifyQueue),
                                                               std::move(defaults));
        // A missing value, or one of another kind, gives way to the default.
        if (!property->defaults_->template get<T>(property->key_)) {
            property->defaults_->set(property->key_, property->defaultValue_);
        }
        property->token_ = property->defaults_->addObserver(
            property->key_, property->notifyQueue_,
            [weak = std::weak_ptr<UserDefaultsProperty>(property)](const std::optional<platform::DefaultsValue>& value) {
                auto self = weak.lock();
                if (!self || !value) return;
                const T* typed = value->template getIf<T>();
                if (typed == nullptr) return;
                Callback callback;
                {
                    std::lock_guard lock(self->mutex_);
                    callback = self->callback_;
                }
                if (callback) callback(*typed);
            });
        return property;
    }

    UserDefaultsProperty(Private, std::string key, T defaultValue, std::shared_ptr<platform::DispatchQueue> notifyQueue,
                         std::shared_ptr<platform::UserDefaults> defaults)
        : defaults_(std::move(defaults)),
          key_(std::move(key)),
          notifyQueue_(std::move(notifyQueue)),
          defaultValue_(std::move(defaultValue)) {}

    const std::string& key() const { return key_; }
    const T& defaultValue() const { return defaultValue_; }

    T value() const { return defaults_->template get<T>(key_).value_or(defaultValue_); }
    void setValue(const T& value) { defaults_->set(key_, value); }

    // Replaces the callback. It is read by the queue's tasks, so it is guarded, and called
    // outside the guard.
    void subscribe(Callback callback) {
        std::lock_guard lock(mutex_);
        callback_ = std::move(callback);
    }
    // Subscribes, then calls it at once on the caller's thread with the current value.
    void subscribeAndCall(Callback callback) {
        subscribe(callback);
        if (callback) callback(value());
    }

private:
    const std::shared_ptr<platform::UserDefaults> defaults_;
    const std::string key_;
    const std::shared_ptr<platform::DispatchQueue> notifyQueue_;
    const T defaultValue_;
    std::mutex mutex_;
    Callback callback_;
    platform::ObserverToken token_;  // dies with the property: queued notices then do nothing
};

// A model of the desktop's part of the interface; it holds nothing yet.
class DesktopModel {};

}  // namespace pantrel
