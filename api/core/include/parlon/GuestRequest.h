#pragma once

#include "parlon/Request.h"

namespace parlon {

// Run at once, without a token: the availability check.
class GuestRequest final : public RequestKind<GuestRequest, void> {
public:
    using RequestKind::RequestKind;
};

}  // namespace parlon
