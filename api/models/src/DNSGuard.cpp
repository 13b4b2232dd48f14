/*
 * Reads a record whose only content is the required "dnsGuard" string list.
 */
#include "parlon/DNSGuard.h"

namespace parlon {

DNSGuard DNSGuard::decode(const platform::json::DecodingContext& c) {
    return DNSGuard{.dnsGuard = c.requiredArray<std::string>("dnsGuard")};
}

}  // namespace parlon
