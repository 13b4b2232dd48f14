#pragma once

#include <functional>
#include <string>
#include <vector>

namespace haltren {

// Turning the kill switch on and off.
class KillSwitchControlling {
public:
    virtual ~KillSwitchControlling() = default;

    // Blocks all traffic outside the tunnel but to the given servers; `isIKEv2` says the tunnel is
    // the system's IKEv2 one, `shouldPassLAN` lets local-network traffic through. The completion,
    // when given, runs once the helper answered, whatever the answer.
    virtual void enable(const std::vector<std::string>& serversAddresses, bool isIKEv2, bool shouldPassLAN,
                        std::function<void()> completion) = 0;
    virtual void disable(std::function<void()> completion) = 0;
};

}  // namespace haltren
