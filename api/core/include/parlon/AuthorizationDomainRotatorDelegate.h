#pragma once

#include <optional>
#include <string>

namespace parlon {

class AuthorizationDomainRotator;

// The rotator's owner (the network engine). Called outside the rotator's lock, on the thread
// of the failure or end that caused it, or on the rotator's queue after a pause.
class AuthorizationDomainRotatorDelegate {
public:
    virtual ~AuthorizationDomainRotatorDelegate() = default;

    virtual void authorizationDomainRotatorDidStartRotation(AuthorizationDomainRotator& rotator) = 0;
    // The domain now in use for authorization requests.
    virtual void authorizationDomainRotator(AuthorizationDomainRotator& rotator, const std::string& domain) = 0;
    virtual void authorizationDomainRotatorDidFinishRotation(AuthorizationDomainRotator& rotator) = 0;
    // After a full pass failed; follows the finish, and comes before the waiting requests fail.
    virtual void authorizationDomainRotatorDidFailRotation(AuthorizationDomainRotator& rotator) = 0;
    // The refresh token that waiting refresh-token requests run again with.
    virtual std::optional<std::string> authorizationDomainRotatorRefreshToken(AuthorizationDomainRotator& rotator) = 0;
};

}  // namespace parlon
