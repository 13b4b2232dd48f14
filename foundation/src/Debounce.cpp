/*
 * Wraps an action in a closure that owns one Debouncer; copies of the closure share it and its
 * waiting period.
 */
#include "bedrune/Debounce.h"

namespace bedrune {

std::function<void()> debounce(std::int64_t milliseconds, std::shared_ptr<platform::DispatchQueue> queue,
                               std::function<void()> action) {
    auto debouncer = Debouncer::create(milliseconds, std::move(queue));
    return [debouncer = std::move(debouncer), action = std::move(action)] { debouncer->call(action); };
}

}  // namespace bedrune
