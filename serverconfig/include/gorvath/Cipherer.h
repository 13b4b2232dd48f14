#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "platform/error/Error.h"
#include "platform/json/Json.h"

namespace gorvath {

// Enciphers values into the one-line stored form and reads them back, never throwing: a value or
// none.
template <class C>
concept CodableCrypt = requires(const C& crypt, std::string_view text, std::string_view passphrase) {
    { crypt.template encrypt<std::vector<std::string>>(std::vector<std::string>{}, passphrase) }
        -> std::same_as<std::optional<std::string>>;
    { crypt.template decrypt<std::vector<std::string>>(text, passphrase) }
        -> std::same_as<std::optional<std::vector<std::string>>>;
};

// The stored form: compact JSON, AES-128-CBC with PKCS#7 padding under a key and IV derived from
// the passphrase (the first 16 hexadecimal digits of its SHA-1 and of its SHA-256, as ASCII), then
// strict Base64 on one line. The IV is derived, so one value always gives one text. An empty
// passphrase gives no key and so no value. Failures after the key exists are logged by their
// error alone: the passphrase, the key, the IV, the JSON and the stored text never reach the log.
// Holds nothing; any thread may use any instance.
class Cipherer : public bedrune::Loggable<Cipherer> {
public:
    static constexpr std::string_view kTypeName = "Cipherer";
    using Bytes = std::vector<std::uint8_t>;

    Cipherer() = default;

    template <class T>
    std::optional<std::string> encrypt(const T& value, std::string_view passphrase) const {
        return encryptJSON([&value] { return platform::json::encode(value); }, passphrase);
    }

    // Strict Base64 only: a line break anywhere, an end included, makes the text unreadable.
    template <class T>
    std::optional<T> decrypt(std::string_view text, std::string_view passphrase) const {
        auto json = decryptJSON(text, passphrase);
        if (!json) return std::nullopt;
        auto value = platform::json::decode<T>(*json);
        if (!value) {
            log(value.error());
            return std::nullopt;
        }
        return std::move(*value);
    }

    // The two steps without the JSON coding, for the seed tool's inspection.
    std::optional<std::string> encryptJSON(const std::function<std::expected<Bytes, platform::Error>()>& json,
                                           std::string_view passphrase) const;
    std::optional<Bytes> decryptJSON(std::string_view text, std::string_view passphrase) const;
};

static_assert(CodableCrypt<Cipherer>);

}  // namespace gorvath
