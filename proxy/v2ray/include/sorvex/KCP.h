/*
 * Holds the mKCP settings as numbers and a flag, with a nested header that carries just the
 * disguise type. The texts of that type come from a case list shared with QUIC.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/PacketHeaderCases.h"
#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// The mKCP transport ("kcpSettings"). Every member is always written and required; the numbers
// are the core's to interpret.
struct KCP {
    struct Header {
        // packetHeaderCases refers to these enumerators by name: removing one breaks the build,
        // while one added only here has no text in the table.
        enum class HeaderType { none, srtp, utp, dtls, wireguard, wechatVideo };

        HeaderType type = HeaderType::none;

        static Header decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    // Zero is a value like another here, not a mark for a missing key.
    std::int64_t mtu = 0;
    std::int64_t tti = 0;
    std::int64_t uplinkCapacity = 0;
    std::int64_t downlinkCapacity = 0;
    bool congestion = false;
    std::int64_t readBufferSize = 0;
    std::int64_t writeBufferSize = 0;
    Header header{};

    static KCP decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::KCP::Header::HeaderType> {
    static constexpr std::string_view kTypeName = "HeaderType";
    static constexpr auto kCases = detail::packetHeaderCases<KCP::Header::HeaderType>();
};
