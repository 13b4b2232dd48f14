#pragma once

#include "parlon/Request.h"

namespace parlon {

// Run at once, without a token (sign-in and the other authorization routes); a failure may start domain rotation.
class AuthorizationRequest final : public RequestKind<AuthorizationRequest, void> {
public:
    using RequestKind::RequestKind;
};

}  // namespace parlon
