#pragma once

#include <memory>

namespace bedrune {

// A weak reference in a box: the element of the observer lists. Two boxes are the same when
// they refer to the same object, told by its control block rather than its address, so a box
// whose object is gone never stands for a new object that was later placed at the same address.
template <class T>
class WeakBox {
public:
    explicit WeakBox(const std::shared_ptr<T>& object) : weakObject_(object) {}

    // Null once the object is gone.
    std::shared_ptr<T> object() const { return weakObject_.lock(); }
    // Unlike object(), never makes a strong reference: one made under a lock could turn out to
    // be the last, and run the object's destructor there.
    bool isAlive() const { return !weakObject_.expired(); }
    bool refersTo(const std::shared_ptr<T>& object) const {
        return !weakObject_.owner_before(object) && !object.owner_before(weakObject_);
    }
    bool operator==(const WeakBox& other) const {
        return !weakObject_.owner_before(other.weakObject_) && !other.weakObject_.owner_before(weakObject_);
    }

private:
    std::weak_ptr<T> weakObject_;
};

}  // namespace bedrune
