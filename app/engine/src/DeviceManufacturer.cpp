#include "tavrin/DeviceManufacturer.h"

#include <fstream>

#include "tessary/DeviceInfo.h"

namespace tavrin {

std::string deviceManufacturer() {
    std::ifstream file(tessary::DeviceInfo::rootDirectory() / "sys/class/dmi/id/sys_vendor");
    std::string vendor;
    std::getline(file, vendor);
    const auto first = vendor.find_first_not_of(" \t\r");
    const auto last = vendor.find_last_not_of(" \t\r");
    if (first == std::string::npos) return "unknown";
    return vendor.substr(first, last - first + 1);
}

}  // namespace tavrin
