#pragma once

#include "parlon/VPNServer.h"

namespace gorvath {

// The server record of one connection has the backend's record's fields, defaults and coding
// exactly: one type serves both. A field left out when a record is made holds an empty value, not
// absence; decoding reads an absent or null optional as absent, which encoding then leaves out.
using VPNServer = parlon::VPNServer;

}  // namespace gorvath
