#include "facetta/SettoraAccessors.h"

#include "settora/Settora.h"

namespace facetta {

std::optional<tessary::ConnectionProtocol> connectionProtocol(const settora::Settora& settora) {
    const auto text = settora.connectionProtocolString();
    if (!text) return std::nullopt;
    return platform::fromRaw<tessary::ConnectionProtocol>(*text);
}

}  // namespace facetta
