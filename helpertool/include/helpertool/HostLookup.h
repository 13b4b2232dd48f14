#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "helpertool/Validation.h"

namespace helpertool {

// Resolves host names in the helper, all at once within one bound: each name on a thread of its
// own, so that one slow name costs no more than the bound. The answer for a name that did not
// resolve in time is empty; a thread still resolving then finishes into state nobody reads.
std::vector<std::vector<IPAddress>> lookUpHostNames(const std::vector<std::string>& names,
                                                    std::chrono::milliseconds bound);

}  // namespace helpertool
