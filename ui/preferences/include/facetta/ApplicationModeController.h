#pragma once

#include <string_view>

#include "bedrune/Loggable.h"

namespace facetta {

// Switches between a tray-only program and one with a window in the task bar. Linux desktops have
// no activation policy: both only leave their line in the log.
class ApplicationModeController : public bedrune::Loggable<ApplicationModeController> {
public:
    static constexpr std::string_view kTypeName = "ApplicationModeController";

    void makeAccessory() { log("Make Assessory"); }
    void makeRegular() { log("Make Regular"); }
};

}  // namespace facetta
