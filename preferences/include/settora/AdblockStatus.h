#pragma once

#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace settora {

// What the filtering DNS servers should block. Stored as JSON holding all three members.
struct AdblockStatus {
    static constexpr std::string_view kTypeName = "AdblockStatus";

    bool isAdblockEnabled = false;
    bool isMaliciousWebsitesBlockEnabled = false;
    bool isTrackingBlockEnabled = false;

    // Whether the connection needs the filtering DNS servers.
    bool shouldUseAdblock() const {
        return isAdblockEnabled || isMaliciousWebsitesBlockEnabled || isTrackingBlockEnabled;
    }

    bool operator==(const AdblockStatus&) const = default;

    static AdblockStatus decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace settora
