#pragma once

#include <concepts>

namespace tessary {

// What a module is configured from: made empty, then filled by the module's creator.
template <class T>
concept Contextable = std::default_initializable<T> && std::move_constructible<T>;

}  // namespace tessary
