#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <ranges>
#include <shared_mutex>
#include <vector>

#include "bedrune/WeakBox.h"
#include "bedrune/WeakIterator.h"

namespace bedrune {

// A thread-safe set of weakly held objects, in the order they were added. Reads share the
// lock, writes hold it alone, and a write has taken effect when it returns. An object that goes
// away stays counted until the next cleanup(), which allObjects() runs first.
template <class T>
class WeakSet {
public:
    WeakSet() = default;
    WeakSet(std::initializer_list<std::shared_ptr<T>> objects) {
        for (const auto& object : objects) insert(object);
    }
    template <std::ranges::input_range Objects>
    explicit WeakSet(const Objects& objects) {
        for (const auto& object : objects) insert(object);
    }
    WeakSet(const WeakSet&) = delete;
    WeakSet& operator=(const WeakSet&) = delete;

    // Adds the object unless it is already held; a null pointer is ignored.
    void insert(const std::shared_ptr<T>& object) {
        if (!object) return;
        std::unique_lock lock(mutex_);
        if (findLocked(object) == objects_.end()) objects_.emplace_back(object);
    }

    void remove(const std::shared_ptr<T>& object) {
        std::unique_lock lock(mutex_);
        if (auto found = findLocked(object); found != objects_.end()) objects_.erase(found);
    }

    void removeAllObjects() {
        for (const auto& object : allObjects()) remove(object);
    }

    bool contains(const std::shared_ptr<T>& object) const {
        std::shared_lock lock(mutex_);
        return findLocked(object) != objects_.end();
    }

    // Counts the boxes of objects that are gone until a cleanup() drops them.
    std::size_t count() const {
        std::shared_lock lock(mutex_);
        return objects_.size();
    }

    void cleanup() {
        std::unique_lock lock(mutex_);
        std::erase_if(objects_, [](const WeakBox<T>& box) { return !box.isAlive(); });
    }

    // The objects that still exist, held strongly for as long as the caller keeps the list.
    std::vector<std::shared_ptr<T>> allObjects() {
        cleanup();
        std::vector<std::shared_ptr<T>> live;
        for (auto iterator = makeIterator(); auto object = iterator.next();) live.push_back(std::move(object));
        return live;
    }

    WeakIterator<T> makeIterator() const {
        std::shared_lock lock(mutex_);
        return WeakIterator<T>(objects_);
    }
    WeakIterator<T> begin() const { return makeIterator(); }
    std::default_sentinel_t end() const { return {}; }

private:
    typename std::vector<WeakBox<T>>::const_iterator findLocked(const std::shared_ptr<T>& object) const {
        return std::find_if(objects_.begin(), objects_.end(),
                            [&object](const WeakBox<T>& box) { return box.refersTo(object); });
    }

    mutable std::shared_mutex mutex_;
    std::vector<WeakBox<T>> objects_;
};

}  // namespace bedrune
