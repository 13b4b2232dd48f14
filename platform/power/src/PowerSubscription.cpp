/*
 * Ties a handler's registration to a move-only handle: destruction, reset() and move assignment
 * all end it through the source's unsubscribe(). Id 0 marks a handle that owns nothing.
 */
#include "platform/power/PowerSubscription.h"

#include <utility>

#include "platform/power/PowerEventSource.h"

namespace platform {

PowerSubscription::PowerSubscription(std::weak_ptr<PowerEventSource> source, std::uint64_t id)
    : source_(std::move(source)), id_(id) {}

PowerSubscription::PowerSubscription(PowerSubscription&& other) noexcept
    : source_(std::move(other.source_)), id_(std::exchange(other.id_, 0)) {}

PowerSubscription& PowerSubscription::operator=(PowerSubscription&& other) noexcept {
    if (this != &other) {
        reset();
        source_ = std::move(other.source_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

PowerSubscription::~PowerSubscription() { reset(); }

void PowerSubscription::reset() {
    // If the source is already gone, its handlers went with it and only the fields need clearing.
    if (auto source = source_.lock(); source && id_ != 0) source->unsubscribe(id_);
    source_.reset();
    id_ = 0;
}

}  // namespace platform
