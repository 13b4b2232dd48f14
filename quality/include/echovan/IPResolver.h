#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "platform/error/Error.h"

namespace echovan {

// Finds the computer's public address by asking a what-is-my-address service over plain HTTP,
// which answers with the bare address as the whole body.
class IPResolver {
public:
    enum class IPServiceError { invalidURL, invalidResponse };

    // The address text, or an error whose payload is an IPServiceError.
    using Completion = std::function<void(std::expected<std::string, platform::Error>)>;

    // The endpoint the build names (TAVRIN_IP_RESOLVER_ENDPOINT).
    IPResolver();
    // Another endpoint (tests point it at a local server).
    explicit IPResolver(std::string endpoint);

    // Returns at once; the completion runs once. Each look-up travels on a connection of its own,
    // opened for it. Only a 2xx answer whose transfer ended without error, with a body that is one
    // IPv4 or IPv6 address between blanks and line breaks, gives the address (without them); every
    // other outcome is invalidResponse, on the session's callback queue. An endpoint that is not
    // an address gives invalidURL at once, on the caller's thread.
    void findIP(Completion completion) const;

private:
    std::string endpoint_;
};

}  // namespace echovan

template <>
struct platform::ErrorTraits<echovan::IPResolver::IPServiceError> {
    static std::string domain(const echovan::IPResolver::IPServiceError&) {
        return "echovan.IPResolver.IPServiceError";
    }
    static std::int64_t code(const echovan::IPResolver::IPServiceError& error) {
        return static_cast<std::int64_t>(error);
    }
    static std::string description(const echovan::IPResolver::IPServiceError& error);
};
