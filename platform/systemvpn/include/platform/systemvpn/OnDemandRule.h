#pragma once

#include <cstdint>

namespace platform {

// A rule that connects or disconnects the system VPN by itself when an interface of the given
// type is in use.
struct OnDemandRule {
    enum class Action { connect, disconnect };
    enum class InterfaceType : std::int64_t { any = 0 };

    Action action = Action::connect;
    InterfaceType interfaceTypeMatch = InterfaceType::any;

    friend bool operator==(const OnDemandRule&, const OnDemandRule&) = default;
};

}  // namespace platform
