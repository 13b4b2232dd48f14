#pragma once

#include <functional>

#include "parlon/NetworkEngineTypes.h"

namespace parlon {

// The completion of a backend operation: called at most once, with the value or with the list of
// errors (the mapped error first), on the thread where the answer or the gate's decision came.
// An empty function is an absent completion.
template <class T>
using AccessCompletion = std::function<void(NetworkEngineTypes::Result<T>)>;

}  // namespace parlon
