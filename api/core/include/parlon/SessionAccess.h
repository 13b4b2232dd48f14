#pragma once

#include <functional>
#include <memory>

#include "bedrune/ObservationToken.h"
#include "parlon/NetworkEngineSessionObserver.h"

namespace parlon {

// Whether the session holds, and who hears when it changes.
class SessionAccess {
public:
    virtual ~SessionAccess() = default;

    // True at once while the access token is valid, else whether a refresh brought a new one.
    virtual void validateSession(std::function<void(bool)> completion) = 0;
    // Held weakly; dropping the token does not remove the observer.
    virtual std::shared_ptr<bedrune::ObservationToken> addObserver(
        const std::shared_ptr<NetworkEngineSessionObserver>& observer) = 0;
    virtual void removeObserver(const std::shared_ptr<NetworkEngineSessionObserver>& observer) = 0;
};

}  // namespace parlon
