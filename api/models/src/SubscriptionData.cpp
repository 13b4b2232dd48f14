/*
 * Decodes a subscription with fractional times and with status and lifetime mapped to enumeration
 * cases.
 */
#include "parlon/SubscriptionData.h"

#include "parlon/EnumerationDecoding.h"

namespace parlon {

SubscriptionData SubscriptionData::decode(const platform::json::DecodingContext& c) {
    // An integer outside the cases fails the record. The keys expiry_time, start_time and infinity
    // differ from the member names.
    return SubscriptionData{
        .id = c.required<std::int64_t>("id"),
        .name = c.required<std::string>("name"),
        .endTime = c.required<double>("expiry_time"),
        .startTime = c.required<double>("start_time"),
        .status = c.required("status", decodeEnumeration<SubscriptionStatus>),
        .lifetime = c.required("infinity", decodeEnumeration<SubscriptionLifetime>),
    };
}

}  // namespace parlon
