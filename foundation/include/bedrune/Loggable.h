#pragma once

#include <string>
#include <string_view>

#include "bedrune/Logger.h"
#include "platform/describe/Describe.h"

namespace bedrune {

// The one way a type writes to the log. An adopter names itself with a constant and inherits `log`:
//
//     class ProxyModule : public bedrune::Loggable<ProxyModule> {
//     public:
//         static constexpr std::string_view kTypeName = "ProxyModule";
//         void start() { log("Starting"); }
//     };
//
// `log` is static, so `ProxyModule::log(x)` and `module->log(x)` write the same line:
// "[<time> <name>] [ProxyModule]: <text of x>". A text is used as it is; anything else takes
// its description. A subclass that wants its own name adopts Loggable<Subclass> too and says
// `using Loggable<Subclass>::log;`.
template <class Self>
class Loggable {
public:
    template <platform::Describable Message>
    static void log(const Message& message) {
        std::string line = "[";
        line.append(std::string_view(Self::kTypeName));
        line.append("]: ");
        line.append(platform::describe(message));
        Logger::log(line);
    }

protected:
    Loggable() = default;
    ~Loggable() = default;
};

}  // namespace bedrune
