#pragma once

#include <functional>

namespace tavrin {

class KillSwitchCommunicatorDelegate {
public:
    virtual ~KillSwitchCommunicatorDelegate() = default;
    // True when the privileged helper is installed and up to date.
    virtual void validateHelper(std::function<void(bool)> completion) = 0;
};

}  // namespace tavrin
