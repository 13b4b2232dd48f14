/*
 * Carries a single yes-or-no answer between JSON and memory; a record made without decoding holds
 * false.
 */
#pragma once

#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// Whether something exists on the backend.
struct ExistResponse {
    static constexpr std::string_view kTypeName = "ExistResponse";

    bool exist = false;

    static ExistResponse decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
