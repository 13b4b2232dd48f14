/*
 * Pairs a challenge's protection space with a failure count starting at zero.
 */
#pragma once

#include "platform/urlsession/URLProtectionSpace.h"

namespace platform {

struct URLAuthenticationChallenge {
    URLProtectionSpace protectionSpace;
    int previousFailureCount = 0;
};

}  // namespace platform
