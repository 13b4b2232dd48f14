/*
 * Binds a target, either a host name or a socket address, to the source that reports its flags.
 * The two factories check the target and return an errno value instead of an object when it does
 * not fit. After that, the reference only forwards to its source, and no name is looked up here.
 */
#include "bedrune/ReachabilityReference.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <utility>

namespace bedrune {

namespace {

// The underscore is accepted too, although strict host names exclude it. Explicit ranges keep the
// test independent of the locale.
bool isLabelCharacter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '-' || character == '_';
}

bool isAddressLiteral(const std::string& text) {
    // Large enough for both families: IPv4 fills 4 of its 16 bytes. Only the return code matters.
    in6_addr buffer;
    return ::inet_pton(AF_INET, text.c_str(), &buffer) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), &buffer) == 1;
}

}  // namespace

bool isValidHostName(std::string_view name) {
    std::string text(name);
    if (text.find('\0') != std::string::npos) {
        return false;
    }
    // Must precede the label rules, which would refuse the colons of an IPv6 address.
    if (isAddressLiteral(text)) {
        return true;
    }
    if (name.ends_with('.')) {
        name.remove_suffix(1);  // the fully qualified form
    }
    // The limit applies after the final dot is gone; a lone "." is empty by now and is refused.
    if (name.empty() || name.size() > 253) {
        return false;
    }
    while (!name.empty()) {
        auto dot = name.find('.');
        // With no dot left, `dot` is npos and the label is the whole rest.
        auto label = name.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (char character : label) {
            if (!isLabelCharacter(character)) {
                return false;
            }
        }
        if (dot == std::string_view::npos) {
            break;
        }
        name.remove_prefix(dot + 1);
        // Only one final dot was stripped, so "a.." arrives here as "a." and fails after its first
        // label.
        if (name.empty()) {
            return false;  // an empty label between two dots
        }
    }
    return true;
}

std::expected<std::shared_ptr<ReachabilityReference>, int> ReachabilityReference::createWithName(
    const std::string& hostname, std::shared_ptr<ReachabilityFlagsSource> source) {
    if (!isValidHostName(hostname)) {
        return std::unexpected(EINVAL);
    }
    return std::make_shared<ReachabilityReference>(Private{}, hostname, std::move(source));
}

std::expected<std::shared_ptr<ReachabilityReference>, int> ReachabilityReference::createWithAddress(
    const sockaddr_storage& address, std::shared_ptr<ReachabilityFlagsSource> source) {
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) {
        return std::unexpected(EAFNOSUPPORT);
    }
    return std::make_shared<ReachabilityReference>(Private{}, address, std::move(source));
}

ReachabilityReference::ReachabilityReference(Private, ReachabilityTarget target,
                                             std::shared_ptr<ReachabilityFlagsSource> source)
    : target_(std::move(target)), source_(std::move(source)) {}

std::expected<ReachabilityFlags, int> ReachabilityReference::flags() const { return source_->flags(target_); }

// The target is not handed over, so `changed` says only that something may have changed; the
// receiver has to call flags() to learn the state for this target.
std::expected<platform::ObserverToken, int> ReachabilityReference::subscribe(
    std::shared_ptr<platform::DispatchQueue> queue, std::function<void()> changed) const {
    return source_->subscribe(std::move(queue), std::move(changed));
}

}  // namespace bedrune
