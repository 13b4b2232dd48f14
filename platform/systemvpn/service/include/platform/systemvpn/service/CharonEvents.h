#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/systemvpn/SystemVPNStatus.h"
#include "platform/systemvpn/service/ViciMessage.h"

namespace platform::systemvpn {

// What an event of charon means for one connection: connected when its child comes up,
// disconnected when its IKE SA goes down, nothing otherwise (another connection's SA, an IKE SA
// coming up before its child, a child going down while the IKE SA stays). Rekeys raise other
// events, so they change nothing.
std::optional<SystemVPNStatus> statusAfterEvent(std::string_view event, const ViciMessage& message,
                                                std::string_view connection);

}  // namespace platform::systemvpn
