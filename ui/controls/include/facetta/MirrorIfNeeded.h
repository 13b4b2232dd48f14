#pragma once

#include <algorithm>
#include <ranges>
#include <vector>

#include "pantrel/LocalizationAdapter.h"

namespace facetta {

// A copy of the list, reversed in a right-to-left interface; the list itself stays as it is.
template <std::ranges::input_range List>
std::vector<std::ranges::range_value_t<List>> mirrorIfNeeded(const List& list) {
    std::vector<std::ranges::range_value_t<List>> copy(std::ranges::begin(list), std::ranges::end(list));
    pantrel::LocalizationAdapter::rightToLeftAdapt([&copy] { std::ranges::reverse(copy); });
    return copy;
}

}  // namespace facetta
