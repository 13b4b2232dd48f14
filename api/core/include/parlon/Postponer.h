#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace parlon {

namespace detail {
template <class T>
struct PostponedItem {
    using type = std::function<void(const T&)>;
};
template <>
struct PostponedItem<void> {
    using type = std::function<void()>;
};
}  // namespace detail

// Closures that wait for one value of type `T` (nothing for `void`), in arrival order, on a
// serial queue of their own. Postponing returns at once; a release runs, on that queue, every
// closure postponed before it was called, and empties the list before it returns.
template <class T>
class Postponer {
protected:
    struct Private {
        explicit Private() = default;
    };

public:
    using Item = typename detail::PostponedItem<T>::type;

    // The queue is labelled "Postponer<" + the value type's name + ">".
    static std::shared_ptr<Postponer> create(std::string_view valueTypeName) {
        return std::make_shared<Postponer>(Private(), "Postponer", valueTypeName);
    }

    Postponer(Private, std::string_view typeName, std::string_view valueTypeName)
        : queue_(platform::DispatchQueue::serial(std::string(typeName) + "<" + std::string(valueTypeName) + ">")) {}
    Postponer(const Postponer&) = delete;
    Postponer& operator=(const Postponer&) = delete;
    virtual ~Postponer() = default;

    const std::shared_ptr<platform::DispatchQueue>& synchronizationQueue() const { return queue_; }

    void postpone(Item item) {
        // The block holds the list, not the postponer: a postponer that is gone drops it unrun.
        queue_->asyncBarrier([items = std::weak_ptr<std::vector<Item>>(items_), item = std::move(item)] {
            if (const auto list = items.lock()) list->push_back(item);
        });
    }

    // Runs the items on the postponer's queue; an item must not release this postponer again.
    template <class U = T>
        requires(!std::is_void_v<U>)
    void release(const U& value) {
        queue_->sync([&] {
            for (const auto& item : *items_) item(value);
            items_->clear();
        });
    }

    template <class U = T>
        requires std::is_void_v<U>
    void release() {
        queue_->sync([&] {
            for (const auto& item : *items_) item();
            items_->clear();
        });
    }

protected:
    const std::shared_ptr<platform::DispatchQueue> queue_;
    // Touched only on `queue_`.
    const std::shared_ptr<std::vector<Item>> items_ = std::make_shared<std::vector<Item>>();
};

}  // namespace parlon
