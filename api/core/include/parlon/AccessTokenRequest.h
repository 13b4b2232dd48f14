#pragma once

#include <string>

#include "parlon/Request.h"

namespace parlon {

// Run with the access token: by the access-token gate, and again by the authorization retryer after a 401 answer.
class AccessTokenRequest final : public RequestKind<AccessTokenRequest, std::string> {
public:
    using RequestKind::RequestKind;
};

}  // namespace parlon
