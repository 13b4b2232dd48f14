#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// True only when `signature` is the Ed25519 signature of `message` under `publicKey` (32 raw
// bytes). Keys and signatures of the wrong length are refused.
bool verifyEd25519(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature);

// The same with the signature as canonical Base64, as feeds carry it.
bool verifyEd25519(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::string_view base64Signature);

}  // namespace platform
