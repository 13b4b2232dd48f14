#pragma once

#include <string>

#include "parlon/Request.h"

namespace parlon {

// Run with the one-time-password token, only while one is held.
class OTPTokenRequest final : public RequestKind<OTPTokenRequest, std::string> {
public:
    using RequestKind::RequestKind;
};

}  // namespace parlon
