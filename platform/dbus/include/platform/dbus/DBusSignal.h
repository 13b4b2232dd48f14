#pragma once

#include <string>
#include <vector>

#include "platform/dbus/DBusValue.h"

namespace platform {

// A signal as it arrived, copied out of the bus so that it can travel to any thread.
struct DBusSignal {
    std::string sender;  // the unique name of the sending connection
    std::string path;
    std::string interface;
    std::string member;
    std::vector<DBusValue> arguments;
};

}  // namespace platform
