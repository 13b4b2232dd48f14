#pragma once

#include <string>

#include "parlon/IdentityResponse.h"

namespace parlon {

// The log form of a sign-in answer: both tokens masked, the user by number only.
std::string description(const IdentityResponse& identity);

}  // namespace parlon
