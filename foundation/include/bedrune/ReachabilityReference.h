#pragma once

#include <expected>
#include <memory>
#include <string>

#include "bedrune/ReachabilityFlagsSource.h"
#include "bedrune/ReachabilityTarget.h"

namespace bedrune {

// One watched target bound to the source of its flags; the handle a Reachability is made from.
class ReachabilityReference {
    struct Private {
        explicit Private() = default;
    };

public:
    // Fails with EINVAL when the name is not a valid host name or address literal.
    static std::expected<std::shared_ptr<ReachabilityReference>, int> createWithName(
        const std::string& hostname, std::shared_ptr<ReachabilityFlagsSource> source);
    // Fails with EAFNOSUPPORT for an address that is neither IPv4 nor IPv6.
    static std::expected<std::shared_ptr<ReachabilityReference>, int> createWithAddress(
        const sockaddr_storage& address, std::shared_ptr<ReachabilityFlagsSource> source);

    ReachabilityReference(Private, ReachabilityTarget target,
                          std::shared_ptr<ReachabilityFlagsSource> source);

    const ReachabilityTarget& target() const { return target_; }
    std::expected<ReachabilityFlags, int> flags() const;
    std::expected<platform::ObserverToken, int> subscribe(std::shared_ptr<platform::DispatchQueue> queue,
                                                          std::function<void()> changed) const;

private:
    const ReachabilityTarget target_;
    const std::shared_ptr<ReachabilityFlagsSource> source_;
};

// A host name as a resolver takes it: labels of letters, digits, '-' and '_' (no label starting
// or ending with '-'), at most 253 characters; or an IPv4 or IPv6 address literal.
bool isValidHostName(std::string_view name);

}  // namespace bedrune
