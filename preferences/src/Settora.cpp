/*
 * Keeps one user's preferences as a dictionary in memory, loaded once at construction and guarded
 * by mutex_. A write changes the dictionary under the lock, queues a whole copy for saving on a
 * serial queue, and then either notifies observers at once or, between beginUpdates and
 * endUpdates, adds its key to the pending batch. Reads are answered from memory, so they never
 * wait for a save.
 */
#include "settora/Settora.h"

#include <utility>

#include "platform/describe/Describe.h"
#include "platform/error/Fatal.h"

namespace settora {

// The module has to live in a shared_ptr, because each queued save calls shared_from_this.
std::shared_ptr<Settora> Settora::create(Context context) {
    if (!context.identifier) platform::fatal("Settora: a context needs the user's identifier");
    return std::make_shared<Settora>(Private{}, std::move(*context.identifier));
}

Settora::Settora(Private, std::string identifier)
    : identifier_(std::move(identifier)),
      defaults_(platform::UserDefaults::standard()),
      queue_(platform::DispatchQueue::serial(std::string(kQueueLabel))) {
    // Read before the module is handed out; anything but a dictionary counts as none.
    if (auto stored = defaults_->dictionaryForKey(identifier_)) storage_ = std::move(*stored);
}

void Settora::addObserver(std::weak_ptr<SettoraObserver> observer, std::shared_ptr<platform::DispatchQueue> queue) {
    observiationHandler_.addObserver(std::move(observer), std::move(queue));
}

void Settora::removeObserver(const SettoraObserver* observer) { observiationHandler_.removeObserver(observer); }

// A flag and not a counter: the first endUpdates closes the batch, however many times this was
// called. Saves are not held back, only notices.
void Settora::beginUpdates() {
    std::lock_guard lock(mutex_);
    isUpdating_ = true;
}

void Settora::endUpdates() {
    std::vector<PreferenceKey> keys;
    {
        std::lock_guard lock(mutex_);
        keys.swap(updatedKeys_);
        isUpdating_ = false;
    }
    // Sent after the lock is released, since an observer may read settings, which takes mutex_
    // again.
    notify(std::move(keys));
}

void Settora::update(const std::function<void(Settora&)>& changes) {
    beginUpdates();
    changes(*this);
    endUpdates();
}

void Settora::invalidate() { observiationHandler_.removeAllObservers(); }

std::optional<platform::DefaultsValue> Settora::read(PreferenceKey key) const {
    std::lock_guard lock(mutex_);
    const auto found = storage_.find(rawValue(key));
    if (found == storage_.end()) return std::nullopt;
    return found->second;
}

// Decides and stores under one lock, so two threads setting the same new value cannot both see the
// old one.
void Settora::write(PreferenceKey key, const std::function<Change(const platform::DefaultsValue* stored)>& decide) {
    bool notifyNow = false;
    {
        std::lock_guard lock(mutex_);
        const auto found = storage_.find(rawValue(key));
        Change change = decide(found == storage_.end() ? nullptr : &found->second);
        switch (change.kind) {
            case Change::Kind::none:
                return;
            case Change::Kind::store:
                storage_.insert_or_assign(std::string(rawValue(key)), std::move(*change.value));
                break;
            case Change::Kind::remove:
                if (found == storage_.end()) return;
                storage_.erase(found);
                break;
        }
        // Queued while still locked, so that snapshots enter the serial queue in the order of the
        // changes and the newest is saved last.
        queueSaveLocked(storage_);
        if (isUpdating_) {
            updatedKeys_.push_back(key);
        } else {
            notifyNow = true;
        }
    }
    if (notifyNow) notify({key});
}

void Settora::queueSaveLocked(platform::DefaultsValue::Dictionary snapshot) {
    // The block holds the module: the last change is saved even when nobody else holds it.
    queue_->async([self = shared_from_this(), snapshot = std::move(snapshot)]() mutable {
        auto saved = self->defaults_->set(self->identifier_, platform::DefaultsValue(std::move(snapshot)));
        // The dictionary in memory stays ahead; the next change saves it whole again.
        if (!saved) log("could not save the preferences of " + self->identifier_ + ": " + saved.error().description());
    });
}

void Settora::notify(std::vector<PreferenceKey> keys) {
    // Held weakly, so a notice still waiting on an observer's queue does not keep the module
    // alive.
    std::weak_ptr<Settora> weakSelf = weak_from_this();
    observiationHandler_.notify([weakSelf, keys = std::move(keys)](SettoraObserver& observer) {
        if (auto self = weakSelf.lock()) observer.settora(*self, keys);
    });
}

}  // namespace settora
