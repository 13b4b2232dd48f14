#pragma once

#include <string>

namespace partola {

// What a back-end that found its tunnel broken asks its owner to do.
enum class RecoverAction { connect, disconnect, reconnect };

inline std::string description(RecoverAction action) {
    switch (action) {
        case RecoverAction::connect:
            return "connect";
        case RecoverAction::disconnect:
            return "disconnect";
        case RecoverAction::reconnect:
            return "reconnect";
    }
    return {};
}

}  // namespace partola
