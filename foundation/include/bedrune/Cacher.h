#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/dispatch/DispatchQueue.h"

namespace bedrune {

// An in-memory cache of objects by text key. Writes are barrier blocks and reads synchronous
// blocks on the cacher's own concurrent queue (labelled "Cacher-0x<address>"), so a read sees
// every write queued before it and reads run side by side. Nothing is ever evicted.
template <class T>
class Cacher : public std::enable_shared_from_this<Cacher<T>> {
    struct Private {
        explicit Private() = default;
    };

public:
    // Reads as object(key); assigning null removes the key, assigning an object inserts it.
    class Subscript {
    public:
        Subscript(Cacher& cacher, std::string key) : cacher_(cacher), key_(std::move(key)) {}
        operator std::shared_ptr<T>() const { return cacher_.object(key_); }
        Subscript& operator=(std::shared_ptr<T> value) {
            if (value) {
                cacher_.insert(std::move(value), key_);
            } else {
                cacher_.remove(key_);
            }
            return *this;
        }

    private:
        Cacher& cacher_;
        std::string key_;
    };

    static std::shared_ptr<Cacher> create() { return std::make_shared<Cacher>(Private()); }

    explicit Cacher(Private) {}
    Cacher(const Cacher&) = delete;
    Cacher& operator=(const Cacher&) = delete;

    // A null value removes the key. Returns at once.
    void insert(std::shared_ptr<T> value, std::string key) {
        synchronizationQueue()->asyncBarrier(
            [self = this->shared_from_this(), value = std::move(value), key = std::move(key)]() mutable {
                if (value) {
                    self->cache_.insert_or_assign(std::move(key), std::move(value));
                } else {
                    self->cache_.erase(key);
                }
            });
    }

    void remove(std::string key) {
        synchronizationQueue()->asyncBarrier(
            [self = this->shared_from_this(), key = std::move(key)] { self->cache_.erase(key); });
    }

    std::shared_ptr<T> object(const std::string& key) {
        return synchronizationQueue()->sync([this, &key]() -> std::shared_ptr<T> {
            auto found = cache_.find(key);
            return found == cache_.end() ? nullptr : found->second;
        });
    }

    void clear() {
        synchronizationQueue()->asyncBarrier([self = this->shared_from_this()] { self->cache_.clear(); });
    }

    Subscript operator[](std::string key) { return Subscript(*this, std::move(key)); }

    // Made on first use, once, even when two threads get here together.
    const std::shared_ptr<platform::DispatchQueue>& synchronizationQueue() {
        std::call_once(queueCreated_, [this] {
            std::ostringstream label;
            label << "Cacher-0x" << std::hex << reinterpret_cast<std::uintptr_t>(this);
            synchronizationQueue_ = platform::DispatchQueue::concurrent(label.str());
        });
        return synchronizationQueue_;
    }

private:
    std::once_flag queueCreated_;
    std::shared_ptr<platform::DispatchQueue> synchronizationQueue_;
    std::unordered_map<std::string, std::shared_ptr<T>> cache_;
};

}  // namespace bedrune
