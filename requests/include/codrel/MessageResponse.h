#pragma once

#include <string>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace codrel {

// A body of one required message.
struct MessageResponse {
    std::string message;

    static MessageResponse decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace codrel
