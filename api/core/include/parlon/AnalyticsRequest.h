#pragma once

#include "parlon/Request.h"

namespace parlon {

// Run at once, without a token: one analytics event.
class AnalyticsRequest final : public RequestKind<AnalyticsRequest, void> {
public:
    using RequestKind::RequestKind;
};

}  // namespace parlon
