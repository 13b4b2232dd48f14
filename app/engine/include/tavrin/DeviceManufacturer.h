#pragma once

#include <string>

namespace tavrin {

// The machine's maker as its firmware names it (DMI "sys_vendor", read under Tessary's device
// root directory), else "unknown".
std::string deviceManufacturer();

}  // namespace tavrin
