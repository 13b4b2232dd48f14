/*
 * Move-only holder of one descriptor, where -1 stands for none, so that a descriptor has one owner
 * at a time and is closed once.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace platform::detail {

// A file descriptor closed when its owner goes, unless released first.
class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~OwnedDescriptor() { reset(); }
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : descriptor_(other.release()) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            descriptor_ = other.release();
        }
        return *this;
    }

    int get() const { return descriptor_; }
    // The caller takes over closing it; this holder is left at -1, and its destructor then does
    // nothing.
    int release() { return std::exchange(descriptor_, -1); }
    void reset() {
        if (descriptor_ >= 0) {
            ::close(std::exchange(descriptor_, -1));
        }
    }

private:
    int descriptor_ = -1;
};

}  // namespace platform::detail
