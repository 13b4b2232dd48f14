#pragma once

#include <string>

namespace bedrune::detail {

// A new random (version 4) UUID in its upper-case hyphenated text form.
std::string randomUUIDString();

}  // namespace bedrune::detail
