#pragma once

#include <array>
#include <string_view>

#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// The Shadowsocks ciphers, by the names the proxy core knows them under. The core of this
// platform refuses the four stream ciphers; the model keeps them, and starting the core on a
// document that names one of them fails.
enum class CryptMethod {
    aes256cfb,
    aes128cfb,
    chacha20,
    chacha20ietf,
    aes256gcm,
    aes128gcm,
    chacha20ietfpoly1305,
};

// Whether the core of this platform starts on a document naming the cipher: the AEAD ones only.
constexpr bool coreKnows(CryptMethod method) {
    return method == CryptMethod::aes256gcm || method == CryptMethod::aes128gcm ||
           method == CryptMethod::chacha20ietfpoly1305;
}

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::CryptMethod> {
    static constexpr std::string_view kTypeName = "CryptMethod";
    static constexpr std::array kCases{Case{CryptMethod::aes256cfb, "aes-256-cfb"},
                                       Case{CryptMethod::aes128cfb, "aes-128-cfb"},
                                       Case{CryptMethod::chacha20, "chacha20"},
                                       Case{CryptMethod::chacha20ietf, "chacha20-ietf"},
                                       Case{CryptMethod::aes256gcm, "aes-256-gcm"},
                                       Case{CryptMethod::aes128gcm, "aes-128-gcm"},
                                       Case{CryptMethod::chacha20ietfpoly1305, "chacha20-ietf-poly1305"}};
};
