#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "bedrune/Debouncer.h"

namespace platform {
class DispatchQueue;
}

namespace bedrune {

// Wraps the action so that a burst of calls runs it once, on `queue`, `milliseconds` after the
// last call of the burst. The returned closure may be called from any thread and returns at once.
std::function<void()> debounce(std::int64_t milliseconds, std::shared_ptr<platform::DispatchQueue> queue,
                               std::function<void()> action);

// The same for an action with an argument: it runs with the last call's argument.
//     auto onValue = bedrune::debounce<int>(100, queue, [](int value) { … });
template <class T>
std::function<void(T)> debounce(std::int64_t milliseconds, std::shared_ptr<platform::DispatchQueue> queue,
                                std::type_identity_t<std::function<void(T)>> action) {
    auto debouncer = Debouncer::create(milliseconds, std::move(queue));
    return [debouncer = std::move(debouncer), action = std::move(action)](T value) {
        debouncer->call([action, value = std::move(value)] { action(value); });
    };
}

}  // namespace bedrune
