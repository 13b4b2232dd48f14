#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "bedrune/WeakBox.h"

namespace bedrune {

// Walks a snapshot of a WeakSet's boxes, taken when the iterator was made, giving each object
// that still exists; later changes of the set do not reach it.
template <class T>
class WeakIterator {
public:
    using value_type = std::shared_ptr<T>;
    using difference_type = std::ptrdiff_t;

    WeakIterator() = default;
    explicit WeakIterator(std::vector<WeakBox<T>> snapshot)
        : snapshot_(std::make_shared<const std::vector<WeakBox<T>>>(std::move(snapshot))) {
        advance();
    }

    // The next live object, or null when the snapshot is used up.
    std::shared_ptr<T> next() {
        auto object = std::move(current_);
        if (object) advance();
        return object;
    }

    // Input iteration, for `for (const auto& observer : set)`.
    const std::shared_ptr<T>& operator*() const { return current_; }
    WeakIterator& operator++() {
        advance();
        return *this;
    }
    void operator++(int) { advance(); }
    bool operator==(std::default_sentinel_t) const { return current_ == nullptr; }

private:
    void advance() {
        current_.reset();
        while (snapshot_ && at_ < snapshot_->size() && !current_) current_ = (*snapshot_)[at_++].object();
    }

    std::shared_ptr<const std::vector<WeakBox<T>>> snapshot_;
    std::size_t at_ = 0;
    std::shared_ptr<T> current_;
};

}  // namespace bedrune
