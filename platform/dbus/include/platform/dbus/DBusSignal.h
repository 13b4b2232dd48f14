#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// One argument of a signal as plain data. Texts, object paths and signatures are strings;
// signed and unsigned integers widen to 64 bits; an argument of a container type (array,
// structure, dictionary, variant) keeps its place as monostate.
using DBusValue = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string>;

// A signal as it arrived, copied out of the bus so that it can travel to any thread.
struct DBusSignal {
    std::string sender;  // the unique name of the sending connection
    std::string path;
    std::string interface;
    std::string member;
    std::vector<DBusValue> arguments;
};

}  // namespace platform
