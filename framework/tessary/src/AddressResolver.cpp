/*
 * Turns a host name into the text of one numeric address, preferring IPv4. A literal address comes
 * back unchanged without a lookup; other names go through getaddrinfo, which blocks the calling
 * thread, and a failure gives none.
 */
#include "tessary/AddressResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <memory>

namespace tessary {

namespace {

// The buffer is sized for IPv6, so the shorter IPv4 form fits too; only the parse result matters.
bool isAddressLiteral(const std::string& text) {
    std::array<unsigned char, sizeof(in6_addr)> buffer{};
    return inet_pton(AF_INET, text.c_str(), buffer.data()) == 1 ||
           inet_pton(AF_INET6, text.c_str(), buffer.data()) == 1;
}

std::optional<std::string> addressText(const addrinfo& info) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void* address = nullptr;
    if (info.ai_family == AF_INET) {
        address = &reinterpret_cast<const sockaddr_in*>(info.ai_addr)->sin_addr;
    } else if (info.ai_family == AF_INET6) {
        address = &reinterpret_cast<const sockaddr_in6*>(info.ai_addr)->sin6_addr;
    } else {
        return std::nullopt;
    }
    if (inet_ntop(info.ai_family, address, text.data(), text.size()) == nullptr) return std::nullopt;
    return std::string(text.data());
}

}  // namespace

std::optional<std::string> AddressResolver::resolve(const std::string& domain) {
    // An embedded NUL would end the C string early, so only the part before it would be looked up.
    if (domain.empty() || domain.find('\0') != std::string::npos) return std::nullopt;
    if (isAddressLiteral(domain)) return domain;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(domain.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> results(found, &freeaddrinfo);

    // With the results IPv6 A, IPv4 B, A is remembered but B is returned.
    const addrinfo* firstIPv6 = nullptr;
    for (const addrinfo* info = found; info != nullptr; info = info->ai_next) {
        if (info->ai_family == AF_INET) return addressText(*info);
        if (info->ai_family == AF_INET6 && firstIPv6 == nullptr) firstIPv6 = info;
    }
    if (firstIPv6 != nullptr) return addressText(*firstIPv6);
    return std::nullopt;
}

}  // namespace tessary
