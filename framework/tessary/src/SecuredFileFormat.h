#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tessary::detail {

// The secured file: the magic, a random nonce, the AES-256-GCM ciphertext and its tag. The
// magic and the file's name are authenticated with it, so a file renamed or copied under
// another name does not open.
inline constexpr std::string_view kSecuredFileMagic = "TSS1";
inline constexpr std::size_t kSecuredFileKeySize = 32;
inline constexpr std::size_t kSecuredFileNonceSize = 12;
inline constexpr std::size_t kSecuredFileTagSize = 16;

using SecuredFileKey = std::array<std::uint8_t, kSecuredFileKeySize>;

// The file's content for the plaintext; absent only when OpenSSL fails.
std::optional<std::vector<std::uint8_t>> sealSecuredFile(const SecuredFileKey& key, std::string_view fileName,
                                                         std::span<const std::uint8_t> plaintext);

// The plaintext, or absent when the content is not a secured file of that name and key.
std::optional<std::vector<std::uint8_t>> openSecuredFile(const SecuredFileKey& key, std::string_view fileName,
                                                         std::span<const std::uint8_t> contents);

}  // namespace tessary::detail
