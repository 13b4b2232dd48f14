#pragma once

#include <optional>

#include "tessary/ConnectionProtocol.h"

namespace settora {
class Settora;
}

namespace tavrin {

// The stored protocol texts read and written as protocols: an exact match of "udp", "tcp",
// "ipsec", "wg" or "sws"; anything else is no protocol.
std::optional<tessary::ConnectionProtocol> connectionProtocol(const settora::Settora& settings);
// Writing none leaves the stored text as it is.
void setConnectionProtocol(settora::Settora& settings, std::optional<tessary::ConnectionProtocol> protocol);
// An absent or unknown text reads as ipsec.
tessary::ConnectionProtocol autoconnectProtocol(const settora::Settora& settings);

}  // namespace tavrin
