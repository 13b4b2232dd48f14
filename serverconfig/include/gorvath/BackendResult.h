#pragma once

#include <expected>
#include <functional>
#include <vector>

#include "platform/error/Error.h"

namespace gorvath {

// What a backend call hands back: the answer, or the errors the backend client collected.
template <class T>
using BackendResult = std::expected<T, std::vector<platform::Error>>;

template <class T>
using BackendCompletion = std::function<void(BackendResult<T>)>;

}  // namespace gorvath
