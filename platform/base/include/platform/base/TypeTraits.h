/*
 * Compile-time tests for whether a type is a std::shared_ptr or std::optional; const-qualified and
 * reference types give false.
 */
#pragma once

#include <memory>
#include <optional>
#include <type_traits>

namespace platform {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace platform
