#pragma once

#include "tavrin/ConnectionEvent.h"
#include "tessary/ProxyStatus.h"
#include "tessary/VPNStatus.h"

namespace tavrin {

// The event a status change means to the connection parts. A tunnel that re-establishes itself is
// connecting again; an invalid status is a disconnection.
ConnectionEvent connectionEvent(tessary::VPNStatus status);
ConnectionEvent connectionEvent(tessary::ProxyStatus status);

}  // namespace tavrin
