/*
 * Describes the QUIC transport as a cipher choice, a key text and a nested header holding the
 * packet disguise. Two tables give the JSON texts: the disguise table is filled from the list
 * shared with KCP, the cipher table is written out here.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/PacketHeaderCases.h"
#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// The QUIC transport ("quicSettings"): packet encryption and a packet disguise. Every member is
// always written and required; `key` is kept and written as given.
struct QUIC {
    // Separate from CryptMethod although both have an aes128gcm: ChaCha20 is "chacha20-poly1305"
    // here and "chacha20-ietf-poly1305" there.
    enum class Security { none, aes128gcm, chacha20Poly1305 };

    struct Header {
        enum class HeaderType { none, srtp, utp, dtls, wireguard, wechatVideo };

        HeaderType type = HeaderType::none;

        static Header decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    Security security = Security::none;
    // Not optional, so it is written even when security is none.
    std::string key{};
    Header header{};

    static QUIC decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::QUIC::Header::HeaderType> {
    static constexpr std::string_view kTypeName = "HeaderType";
    // Instantiated with QUIC's own enum, so a KCP header type cannot be passed where this one is
    // expected.
    static constexpr auto kCases = detail::packetHeaderCases<QUIC::Header::HeaderType>();
};

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::QUIC::Security> {
    using Security = QUIC::Security;
    static constexpr std::string_view kTypeName = "Security";
    static constexpr std::array kCases{Case{Security::none, "none"}, Case{Security::aes128gcm, "aes-128-gcm"},
                                       Case{Security::chacha20Poly1305, "chacha20-poly1305"}};
};
