#pragma once

namespace tessary {

// The system tools a command can run by role: lsof, ps and kill.
enum class Tool { portLister, processLister, signalSender };

}  // namespace tessary
