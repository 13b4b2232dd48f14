#pragma once

#include <string_view>

namespace facetta {

class CoreEvent;

// The analytics sink; its users hold it weakly.
class UIAnalitycsManagement {
public:
    virtual ~UIAnalitycsManagement() = default;

    virtual void send(const CoreEvent& event) = 0;
    virtual void trace(std::string_view line) = 0;
};

}  // namespace facetta
