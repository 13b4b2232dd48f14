#pragma once

#include <optional>

#include "tessary/ConnectionProtocol.h"

namespace settora {
class Settora;
}

namespace facetta {

// The stored protocol text read as a protocol by its exact raw value; none when absent or unknown.
std::optional<tessary::ConnectionProtocol> connectionProtocol(const settora::Settora& settora);

}  // namespace facetta
