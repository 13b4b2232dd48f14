#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>

namespace helpertool {

// The tokens the helper hands its callers: 32 random bytes per peer uid, kept for the helper's
// life; a new request replaces the uid's token.
class TokenStore {
public:
    using Token = std::array<std::uint8_t, 32>;

    // None when the kernel gave no random bytes.
    std::optional<Token> issue(uid_t uid);
    // Compared in constant time with the uid's token.
    bool matches(uid_t uid, std::span<const std::uint8_t> candidate) const;

private:
    mutable std::mutex mutex_;
    std::map<uid_t, Token> tokens_;
};

}  // namespace helpertool
