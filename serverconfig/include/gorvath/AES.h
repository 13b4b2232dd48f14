#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/RawValueEnumeration.h"
#include "platform/error/Error.h"

namespace gorvath {

// AES in CBC mode with PKCS#7 padding, in one call per value: AES-128 with a 16-byte key,
// AES-256 with a 32-byte one. The output of n input bytes is 16 × (n / 16 + 1) bytes.
class AES {
public:
    using Bytes = std::vector<std::uint8_t>;

    enum class AESError { wrongKey, wrongIV, cryptFailed, emptyData };

    // Refuses a key of any other length (24 bytes too) first, then an IV that is not 16 bytes.
    static std::expected<AES, AESError> create(Bytes key, Bytes iv);

    // No input at all is emptyData; an empty input is a value like any other. A cipher failure
    // (a wrong key or damaged text failing the padding check, a length that is not whole blocks)
    // is cryptFailed, and nothing of its output is kept.
    std::expected<Bytes, AESError> encrypt(std::optional<std::span<const std::uint8_t>> data) const;
    std::expected<Bytes, AESError> decrypt(std::optional<std::span<const std::uint8_t>> data) const;

private:
    AES(Bytes key, Bytes iv) : key_(std::move(key)), iv_(std::move(iv)) {}
    std::expected<Bytes, AESError> crypt(std::optional<std::span<const std::uint8_t>> data, bool encipher) const;

    Bytes key_;
    Bytes iv_;
};

constexpr std::string_view rawValue(AES::AESError error) {
    switch (error) {
        case AES::AESError::wrongKey:
            return "wrongKey";
        case AES::AESError::wrongIV:
            return "wrongIV";
        case AES::AESError::cryptFailed:
            return "cryptFailed";
        case AES::AESError::emptyData:
            return "emptyData";
    }
    return {};
}

inline std::string description(AES::AESError error) { return std::string(rawValue(error)); }

inline constexpr std::string_view kAESErrorDomain = "Gorvath.AES.AESError";

}  // namespace gorvath

template <>
struct platform::RawValues<gorvath::AES::AESError> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "AESError";
    static constexpr std::array allCases{gorvath::AES::AESError::wrongKey, gorvath::AES::AESError::wrongIV,
                                         gorvath::AES::AESError::cryptFailed, gorvath::AES::AESError::emptyData};
};

template <>
struct platform::ErrorTraits<gorvath::AES::AESError> {
    static std::string domain(gorvath::AES::AESError) { return std::string(gorvath::kAESErrorDomain); }
    static std::int64_t code(gorvath::AES::AESError error) { return static_cast<std::int64_t>(error); }
    static std::string description(gorvath::AES::AESError error) { return gorvath::description(error); }
};
