#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <string>

namespace codrel {

// The hand-off values of a background session, kept by type-level operations.
template <class T>
concept DetachedBackgroundSession = requires(std::optional<std::string> identifier,
                                             std::function<void()> handler) {
    { T::cleanup() } -> std::same_as<void>;
    { T::setup(identifier, handler) } -> std::same_as<void>;
    { T::obtainSharedContainerIdentifier() } -> std::same_as<std::optional<std::string>>;
    { T::obtainBackgroundTaskEventCompletionHandler() } -> std::same_as<std::function<void()>>;
};

}  // namespace codrel
