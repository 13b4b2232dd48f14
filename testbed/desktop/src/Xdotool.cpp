/*
 * Runs xdotool under a ten-second limit and reports success only for exit status 0.
 */
#include "testbed_desktop/Xdotool.h"

#include "testbed/RunProgram.h"

namespace testbed_desktop {

bool xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"timeout", "10", "xdotool"});
    const auto result = testbed::runProgram(arguments);
    return result && result->exitStatus == 0;
}

}  // namespace testbed_desktop
