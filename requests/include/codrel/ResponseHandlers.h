#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/error/Error.h"
#include "platform/urlsession/HTTPHeaders.h"

namespace codrel {

using Bytes = std::vector<std::uint8_t>;
// A response's header fields, as the platform reports them (lookup ignores letter case).
using HeaderFields = platform::HTTPHeaders;

// The handler shapes of a dispatch. An empty function is an absent handler: never called.
template <class T>
using SuccessHandler = std::function<void(std::optional<T>, HeaderFields)>;
template <class E>
using ErrorBodyHandler = std::function<void(platform::Error, std::optional<E>, std::optional<HeaderFields>)>;
using ErrorHandler = std::function<void(platform::Error)>;
using RawSuccessHandler = std::function<void(std::optional<Bytes>, HeaderFields)>;

}  // namespace codrel
