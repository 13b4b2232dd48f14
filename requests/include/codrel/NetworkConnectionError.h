#pragma once

#include "platform/error/Error.h"

namespace codrel {

// True exactly for the URL-loading errors that mean the network could not be used: -1020,
// -1019, -1018, -1009, -1006, -1005, -1004, -1003 and -1001.
bool networkConnectionError(const platform::Error& error);

}  // namespace codrel
