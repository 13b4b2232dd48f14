/*
 * Counts consecutive texts holding either phrase; another text resets it, and only the one
 * reaching the limit returns the action.
 */
#include "tarnel/ErrorsCounter.h"

namespace tarnel {

std::function<void()> ErrorsCounter::count(std::string_view text) {
    const bool matches = text.find(errorString) != std::string_view::npos ||
                         text.find(kLinuxErrorString) != std::string_view::npos;
    counter = matches ? counter + 1 : 0;
    return counter == limit ? action : std::function<void()>();
}

}  // namespace tarnel
