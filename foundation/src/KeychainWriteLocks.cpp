#include "KeychainWriteLocks.h"

#include <array>
#include <functional>
#include <string>

namespace bedrune::detail {

namespace {

// A fixed set of locks shared out by the identity's hash: a bounded table that never grows
// with the keys written; two keys that share a lock merely take turns too.
constexpr std::size_t kLockCount = 64;

std::array<std::mutex, kLockCount>& locks() {
    static std::array<std::mutex, kLockCount> made;
    return made;
}

}  // namespace

std::unique_lock<std::mutex> lockForWriting(const SecretStore::Attributes& identity) {
    std::string text;
    for (const auto& [name, value] : identity) {
        text += name;
        text += '\0';
        text += value;
        text += '\0';
    }
    return std::unique_lock(locks()[std::hash<std::string>{}(text) % kLockCount]);
}

}  // namespace bedrune::detail
