/*
 * Turns the three adblock flags into JSON fields and back, with all three required on decoding, so
 * that an object lacking one is rejected whole; both directions must keep the same field names.
 */
#include "settora/AdblockStatus.h"

namespace settora {

AdblockStatus AdblockStatus::decode(const platform::json::DecodingContext& c) {
    return AdblockStatus{
        .isAdblockEnabled = c.required<bool>("isAdblockEnabled"),
        .isMaliciousWebsitesBlockEnabled = c.required<bool>("isMaliciousWebsitesBlockEnabled"),
        .isTrackingBlockEnabled = c.required<bool>("isTrackingBlockEnabled"),
    };
}

void AdblockStatus::encode(platform::json::ObjectEncoder& e) const {
    e.field("isAdblockEnabled", isAdblockEnabled)
        .field("isMaliciousWebsitesBlockEnabled", isMaliciousWebsitesBlockEnabled)
        .field("isTrackingBlockEnabled", isTrackingBlockEnabled);
}

}  // namespace settora
