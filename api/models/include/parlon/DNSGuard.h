#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"

namespace parlon {

// The DNS-guard domain list. Decoded only.
struct DNSGuard {
    static constexpr std::string_view kTypeName = "DNSGuard";

    std::vector<std::string> dnsGuard;

    static DNSGuard decode(const platform::json::DecodingContext& c);
};

}  // namespace parlon
