#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "helper/HelperControls.h"
#include "partola/VPNPreferences.h"
#include "partola/VPNServerInfo.h"

namespace grelwin {

// The peer endpoint as wg and the UAPI read it: "host:port", with an IPv6 literal in brackets
// (a literal that has them keeps them).
std::string wireguardEndpoint(std::string_view host, std::int64_t port);

// The one-peer tunnel record the helper runs for a server; nothing when the helper could not run
// it: no endpoint, no interface address, or a port outside 1 to 65535. All traffic goes into the
// tunnel, IPv6 included, so none leaves beside it.
std::optional<helper::MLWireguardConfiguration> makeWireguardConfiguration(const partola::VPNServerInfo& server,
                                                                           const partola::VPNPreferences& preferences,
                                                                           std::string privateKey);

}  // namespace grelwin
