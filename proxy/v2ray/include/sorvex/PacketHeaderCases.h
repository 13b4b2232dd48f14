#pragma once

#include <array>

#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings::detail {

// The packet disguises of KCP and QUIC: two enumerations of their own with the same six cases.
template <class HeaderType>
constexpr std::array<Case<HeaderType>, 6> packetHeaderCases() {
    return {Case{HeaderType::none, "none"},
            Case{HeaderType::srtp, "srtp"},
            Case{HeaderType::utp, "utp"},
            Case{HeaderType::dtls, "dtls"},
            Case{HeaderType::wireguard, "wireguard"},
            Case{HeaderType::wechatVideo, "wechat-video"}};
}

}  // namespace sorvex::V2RaySettings::detail
