#pragma once

#include <functional>

#include "parlon/NetworkEngineTypes.h"

namespace gorvath {

// What a backend call hands back: the answer, or the errors the backend client collected. The
// backend client's own result, so answers pass through unchanged.
template <class T>
using BackendResult = parlon::NetworkEngineTypes::Result<T>;

template <class T>
using BackendCompletion = std::function<void(BackendResult<T>)>;

}  // namespace gorvath
