/*
 * Hands out one random token per user id and later checks whether a caller presents the same one.
 * Both methods use one map under one mutex.
 */
#include "helpertool/Authorization.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <cerrno>

namespace helpertool {

std::optional<TokenStore::Token> TokenStore::issue(uid_t uid) {
    Token token{};
    std::size_t filled = 0;
    // getrandom may fill only part of the buffer or be interrupted, so the loop goes on until the
    // token is full.
    while (filled < token.size()) {
        const ssize_t got = ::getrandom(token.data() + filled, token.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        filled += static_cast<std::size_t>(got);
    }
    std::lock_guard lock(mutex_);
    tokens_[uid] = token;
    return token;
}

bool TokenStore::matches(uid_t uid, std::span<const std::uint8_t> candidate) const {
    std::lock_guard lock(mutex_);
    const auto found = tokens_.find(uid);
    if (found == tokens_.end() || candidate.size() != found->second.size()) return false;
    return CRYPTO_memcmp(found->second.data(), candidate.data(), candidate.size()) == 0;
}

}  // namespace helpertool
