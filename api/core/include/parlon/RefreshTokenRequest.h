#pragma once

#include <string>

#include "parlon/Request.h"

namespace parlon {

// Run with the refresh token: by the refresh-token gate, by sign-out and by the token refresh; a failure may start domain rotation.
class RefreshTokenRequest final : public RequestKind<RefreshTokenRequest, std::string> {
public:
    using RequestKind::RequestKind;
};

}  // namespace parlon
