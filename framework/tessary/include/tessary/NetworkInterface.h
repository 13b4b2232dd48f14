#pragma once

#include <string>

namespace tessary {

// A network interface by name ("wlan0").
struct NetworkInterface {
    std::string name;

    bool operator==(const NetworkInterface&) const = default;
    std::string description() const { return name; }
};

}  // namespace tessary
